/*
 * Turns a computer keyboard into a second controller. buildKeyAssignment resolves the configured
 * characters and the fixed key names into framework key codes in polledCode. Each
 * pollComputerKeyboard call compares every polled key with its state at the previous poll, kept in
 * keyWasDown, and forwards press and release edges as pad events. In Main, Scale and Snapshot
 * modes the cursor and Space shortcuts run first because they may change keys32Role, which decides
 * the pad the 32 character keys start from. clearKeyStates makes every key count as up again.
 */
#include "controller/input/ComputerKeys.h"

#include "controller/leds/LedFeedback.h"
#include "controller/input/PadDispatch.h"
#include "controller/entry/StepEntry.h"
#include "engine/Host.h"

#include <algorithm>

int keyNameCode[numKeyNames] {};
char padKeyCharacter[numPadKeys] { '1', '2', '3', '4', '5', '6', '7', '8', 'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I',
                                   'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'Z', 'X', 'C', 'V', 'B', 'N', 'M', ',' };
char funcPadKeyCharacter[numFuncPads] { '9', 'O', 'L', '.' };

namespace
{
// The polled keys, each with its code and its state at the previous poll.
enum PolledKey : int
{
    firstPadKey = 0,
    firstFixedKey = firstPadKey + numPadKeys, // F1..F8, RET, DEL, TAB
    firstFuncPadKey = firstFixedKey + numFixedPadKeys,
    backspaceKey = firstFuncPadKey + numFuncPads,
    spaceKey,
    upKey,
    downKey,
    leftKey,
    rightKey,
    numPolledKeys
};

// A code of 0 is never read as down by keyEdge, so a name missing from the table produces no
// events.
int polledCode[numPolledKeys] {};
std::uint8_t keyWasDown[numPolledKeys] {};

// Keys that drive a run of pads directly.
struct PadKeyRun
{
    int firstKey;
    int count;
    std::uint8_t firstPad;
};
constexpr PadKeyRun fixedKeyRun { firstFixedKey, numFixedPadKeys, firstTopRowPad };
constexpr PadKeyRun funcPadKeyRun { firstFuncPadKey, numFuncPads, firstFuncPad };

constexpr std::string_view shortcutKeyNames[] { "BS", "SPC", "UP", "DN", "LFT", "RGT" };

int characterCode (char c) { return keyCode (std::string_view (&c, 1)); }

// +1 on a press edge, -1 on a release edge, 0 without a change.
int keyEdge (int key, const KeyStateReader& isKeyDown)
{
    const std::uint8_t down = polledCode[key] != 0 && isKeyDown (polledCode[key]) ? 1 : 0;
    const int edge = down - keyWasDown[key];
    // The stored state is overwritten on every call, so each key must be read once per poll; a
    // second read in the same poll would return 0 and lose the edge.
    keyWasDown[key] = down;
    return edge;
}

// Only called with a nonzero edge.
int edgeEvent (int edge) { return edge > 0 ? Press : Release; }

void driveRun (const PadKeyRun& run, const KeyStateReader& isKeyDown)
{
    for (int i = 0; i < run.count; ++i)
        if (const int edge = keyEdge (run.firstKey + i, isKeyDown); edge != 0)
            padEvent (static_cast<std::uint8_t> (run.firstPad + i), 255, edgeEvent (edge));
}

void releaseStepAndKeyPads()
{
    // Pads pressed under the old key role are released before the keys are remapped, so none stays
    // down without a key to release it.
    for (std::uint8_t pad = 0; pad < firstTopRowPad; ++pad)
        if (padDown[pad] != 0)
            padEvent (pad, 255, Release);
}

void setKeys32Role (int role)
{
    keys32Role = role;
    host().refreshControllerScreen();
}

void cursorShortcuts (const KeyStateReader& isKeyDown)
{
    // Up only moves role 0 to 1 and Down only 1 to 0; any other press still consumes its edge.
    if (keyEdge (upKey, isKeyDown) > 0 && keys32Role == 0)
    {
        releaseStepAndKeyPads();
        setKeys32Role (1);
    }
    if (keyEdge (downKey, isKeyDown) > 0 && keys32Role == 1)
    {
        releaseStepAndKeyPads();
        setKeys32Role (0);
    }
    // Left acts as "(Stay)" and Right as "(Proceed)"; the LEDs are redrawn whether or not
    // altStepPad handled the edge.
    for (const auto& [key, proceed] : { std::pair { leftKey, false }, std::pair { rightKey, true } })
    {
        if (const int edge = keyEdge (key, isKeyDown); edge != 0)
        {
            altStepPad (proceed, edgeEvent (edge));
            renderLeds();
        }
    }
}

// Holding Space lends the 32 keys to the other pad block.
void spaceShortcut (const KeyStateReader& isKeyDown)
{
    const int edge = keyEdge (spaceKey, isKeyDown);
    if (edge == 0)
        return;
    // Both edges toggle the role, so the press borrows the other block and the release returns it;
    // pads played meanwhile are released only on the release edge.
    setKeys32Role (keys32Role == 0 ? 1 : 0);
    if (edge < 0)
        releaseStepAndKeyPads();
}

// Backspace is "Shift" that also shows the loop range while it is held; it
// does not mark pad 73 as down.
void backspaceShift (const KeyStateReader& isKeyDown)
{
    // Before the core is ready the edge is not read, so a Backspace already down at that moment
    // counts as a fresh press on the next poll.
    if (coreReady.load (std::memory_order_acquire) == 0)
        return;
    const int edge = keyEdge (backspaceKey, isKeyDown);
    if (edge == 0)
        return;

    if (edge > 0)
    {
        loopDisplay = 1;
        pressTime[shiftPad] = static_cast<std::uint32_t> (static_cast<std::uint64_t> (host().millisecondCounter()));
        holdCounter[shiftPad] = 1;
        controlPadEvent (shiftPad, Press);
    }
    else
    {
        loopDisplay = 0;
        // On release the press-time history shifts by one: previous becomes older and the current
        // press becomes previous.
        olderPressTime[shiftPad] = previousPressTime[shiftPad];
        previousPressTime[shiftPad] = pressTime[shiftPad];
        holdCounter[shiftPad] = 0;
        padHeld[shiftPad] = 0;
        controlPadEvent (shiftPad, Release);
    }
    if (mode == MainMode)
        updateTopRowMode();
    renderLeds();
    host().refreshControllerScreen();
}
} // namespace

std::string_view keyName (int index)
{
    if (index < 0 || index >= numKeyNames)
        return {};
    // Characters come first; with 44 characters, index 44 is "F1" and index 70 is "END".
    const auto characters = static_cast<int> (keyCharacters.size());
    if (index < characters)
        return keyCharacters.substr (static_cast<std::size_t> (index), 1);
    return specialKeyNames[static_cast<std::size_t> (index - characters)];
}

int keyCode (std::string_view name)
{
    // A linear search returning the first match; unknown names yield 0.
    for (int i = 0; i < numKeyNames; ++i)
        if (keyName (i) == name)
            return keyNameCode[i];
    return 0;
}

void buildKeyAssignment (const std::string (&rows)[numKeyRows], const std::string& funcPads)
{
    std::string keys = "12345678";
    for (const auto& row : rows)
        keys += row;
    std::copy_n (keys.begin(), std::min<std::size_t> (keys.size(), numPadKeys), padKeyCharacter);
    std::copy_n (funcPads.begin(), std::min<std::size_t> (funcPads.size(), numFuncPads), funcPadKeyCharacter);

    for (int i = 0; i < numPadKeys; ++i)
        polledCode[firstPadKey + i] = characterCode (padKeyCharacter[i]);
    for (int i = 0; i < numFuncPads; ++i)
        polledCode[firstFuncPadKey + i] = characterCode (funcPadKeyCharacter[i]);
    // The fixed keys are looked up by name, not by single character.
    for (int i = 0; i < numFixedPadKeys; ++i)
        polledCode[firstFixedKey + i] = keyCode (fixedPadKeyNames[static_cast<std::size_t> (i)]);
    for (std::size_t i = 0; i < std::size (shortcutKeyNames); ++i)
        polledCode[backspaceKey + static_cast<int> (i)] = keyCode (shortcutKeyNames[i]);
}

void clearKeyStates()
{
    std::fill (std::begin (keyWasDown), std::end (keyWasDown), 0);
}

void pollComputerKeyboard (const KeyStateReader& isKeyDown)
{
    std::uint8_t base = 0;
    if (mode == MainMode || mode == ScaleMode || mode == SnapshotMode)
    {
        cursorShortcuts (isKeyDown);
        if (mode != SnapshotMode)
            spaceShortcut (isKeyDown);
        // Role 0 maps the 32 keys onto the key pads from firstKeyPad; role 1 maps them from pad 0.
        // Outside these modes the base stays 0.
        base = keys32Role == 0 ? firstKeyPad : 0;
    }

    driveRun ({ firstPadKey, numPadKeys, base }, isKeyDown);
    driveRun (fixedKeyRun, isKeyDown);
    backspaceShift (isKeyDown);
    driveRun (funcPadKeyRun, isKeyDown);
}
