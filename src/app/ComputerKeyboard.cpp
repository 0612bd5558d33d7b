#include "app/ComputerKeyboard.h"

#include "app/PhysicalKeys.h"

#include "controller/input/ComputerKeys.h"
#include "controller/input/PadInput.h"
#include "controller/input/ScriptKeys.h"

std::string computerKeyboardRows[numComputerKeyboardRows] { defaultComputerKeyboardRows[0], defaultComputerKeyboardRows[1],
                                                          defaultComputerKeyboardRows[2] };
std::string computerKeyboardFuncPads = defaultComputerKeyboardFuncPads;

namespace
{
struct NamedKeyCode
{
    std::string_view name;
    int code;
};

// The framework's codes of the keys that are not single characters.
const NamedKeyCode specialKeyCodes[] {
    { "F1", juce::KeyPress::F1Key },   { "F2", juce::KeyPress::F2Key },   { "F3", juce::KeyPress::F3Key },
    { "F4", juce::KeyPress::F4Key },   { "F5", juce::KeyPress::F5Key },   { "F6", juce::KeyPress::F6Key },
    { "F7", juce::KeyPress::F7Key },   { "F8", juce::KeyPress::F8Key },   { "F9", juce::KeyPress::F9Key },
    { "F10", juce::KeyPress::F10Key }, { "F11", juce::KeyPress::F11Key }, { "F12", juce::KeyPress::F12Key },
    { "SPC", juce::KeyPress::spaceKey },    { "ESC", juce::KeyPress::escapeKey },
    { "RET", juce::KeyPress::returnKey },   { "TAB", juce::KeyPress::tabKey },
    { "DEL", juce::KeyPress::deleteKey },   { "BS", juce::KeyPress::backspaceKey },
    { "INS", juce::KeyPress::insertKey },   { "UP", juce::KeyPress::upKey },
    { "DN", juce::KeyPress::downKey },      { "LFT", juce::KeyPress::leftKey },
    { "RGT", juce::KeyPress::rightKey },    { "PUP", juce::KeyPress::pageUpKey },
    { "PDN", juce::KeyPress::pageDownKey }, { "HM", juce::KeyPress::homeKey },
    { "END", juce::KeyPress::endKey },
};

int frameworkKeyCode (std::string_view name)
{
    if (name.size() == 1)
        return static_cast<unsigned char> (name[0]);
    for (const auto& entry : specialKeyCodes)
        if (entry.name == name)
            return entry.code;
    return 0;
}

int modifierBitsOf (const juce::ModifierKeys& m)
{
    // Where the framework's command modifier is the Ctrl key, Ctrl reports both.
    return (m.isShiftDown() ? shiftBit : 0) | (m.isAltDown() ? altBit : 0)
           | (m.isCtrlDown() ? ctrlBit : 0) | (m.isCommandDown() ? commandBit : 0);
}
} // namespace

void buildKeyNames()
{
    for (int i = 0; i < numKeyNames; ++i)
        keyNameCode[i] = frameworkKeyCode (keyName (i));
    buildKeyAssignment (computerKeyboardRows, computerKeyboardFuncPads);
}

bool computerKeyPressed (const juce::KeyPress& key)
{
    return scriptTakesKeys() && scriptKeyDown (physicalKeys::heldKeyCode (key.getKeyCode()));
}

bool computerKeyStateChanged (bool isKeyDown)
{
    const auto keyState = physicalKeys::readNow();
    if (scriptTakesKeys())
        return scriptKeyStateChanged (isKeyDown, keyState);
    pollComputerKeyboard (keyState);
    return true;
}

bool computerModifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    if (! scriptTakesKeys())
        return false;
    scriptModifiersChanged (modifierBitsOf (modifiers));
    return true;
}

// The keys held when the focus goes send no release: the pads they hold are
// let go as if every key came up. Pads held on a controller stay held (a
// message box that takes the focus does not end a gesture on the pads).
void computerKeyboardFocusLost()
{
    if (scriptTakesKeys())
        scriptFocusLost();
    else
        pollComputerKeyboard ([] (int) { return false; });
}
