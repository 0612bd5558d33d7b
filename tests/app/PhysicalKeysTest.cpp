#include "PadFixture.h"

#include "app/ComputerKeyboard.h"
#include "app/PhysicalKeys.h"
#include "controller/input/ScriptKeys.h"
#include "engine/ScriptEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Presses or lets go of the key of a character on the X server's keyboard,
// as a hand would; false where that cannot be done here.
bool pressOnTheKeyboard (char character, bool down);

class PhysicalKeysTest : public PadFixture
{
protected:
    void SetUp() override
    {
        PadFixture::SetUp();
        buildKeyNames();
        heldKeys.clear();
        heldModifiers = 0;
    }

    void TearDown() override
    {
        recorder.registeredEvents = 0;
        heldKeys.clear();
        heldModifiers = 0;
        PadFixture::TearDown();
    }
};

// The X server's auto-repeat sends the windows a release and a press again
// and again while a key is held, and each is a key state change: the key
// acts on the state of the keyboard, so a held key stays held.
TEST_F (PhysicalKeysTest, AKeyHeldOnTheKeyboardStaysHeldWhateverKeyEventsArrive)
{
    if (! pressOnTheKeyboard ('q', true))
        GTEST_SKIP() << "no X server with the XTEST extension";
    computerKeyStateChanged (true);
    EXPECT_EQ (padDown[40], 1) << "Q plays key pad 40";

    // The release event of an auto-repeat, the key still down.
    computerKeyStateChanged (false);
    computerKeyStateChanged (true);
    computerKeyStateChanged (false);
    EXPECT_EQ (padDown[40], 1);

    pressOnTheKeyboard ('q', false);
    computerKeyStateChanged (false);
    EXPECT_EQ (padDown[40], 0);
}

// Holding A and tapping Shift: the framework reports the A key as "a", then
// as "A" while Shift is down; the script sees one key, held throughout.
TEST_F (PhysicalKeysTest, AKeyKeepsTheCodeOfItsUnshiftedCharacterWhileHeld)
{
    struct Case { int reported; int held; };
    for (const auto& c : { Case { 'a', 'A' }, Case { 'A', 'A' }, Case { 'z', 'Z' }, Case { '1', '1' }, Case { ',', ',' } })
        EXPECT_EQ (physicalKeys::heldKeyCode (c.reported), c.held) << char (c.reported);
    EXPECT_EQ (physicalKeys::heldKeyCode (juce::KeyPress::F1Key), juce::KeyPress::F1Key);

    recorder.registeredEvents = E_PCKEY_DN | E_PCKEY_UP;
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
    computerKeyPressed (juce::KeyPress ('a'));
    computerModifierKeysChanged (shift);
    computerKeyPressed (juce::KeyPress ('A', shift, 'A'));
    computerModifierKeysChanged (juce::ModifierKeys());
    computerKeyPressed (juce::KeyPress ('a'));

    const std::vector<std::pair<std::uint32_t, int>> expected {
        { E_PCKEY_DN, 'A' }, { E_PCKEY_DN, modifierKeyCode + shiftBit }, { E_PCKEY_UP, modifierKeyCode + shiftBit },
    };
    EXPECT_EQ (recorder.scriptEvents, expected);
    EXPECT_EQ (heldKeys, std::vector<int> { 'A' });
}
} // namespace

#if VELKA_HAS_XTEST

// After the framework's headers: X11 defines names the framework uses too.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{
bool pressOnTheKeyboard (char character, bool down)
{
    static const std::unique_ptr<Display, int (*) (Display*)> connection { XOpenDisplay (nullptr), XCloseDisplay };
    Display* const display = connection.get();
    int event = 0, error = 0, major = 0, minor = 0;
    if (display == nullptr || ! XTestQueryExtension (display, &event, &error, &major, &minor))
        return false;
    const KeyCode key = XKeysymToKeycode (display, static_cast<KeySym> (character));
    if (key == 0)
        return false;
    XTestFakeKeyEvent (display, key, down ? True : False, CurrentTime);
    XSync (display, False);
    return true;
}
} // namespace

#else

namespace
{
bool pressOnTheKeyboard (char, bool)
{
    return false;
}
} // namespace

#endif
