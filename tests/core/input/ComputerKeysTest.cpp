/*
 * Tests how computer-keyboard keys drive the controller's pads and the script's key events, using
 * KeyboardFixture's helpers (keyDown, keyUp, padsDown, assign, poll) and the shared core state
 * they change. The first group checks the key-name table, which pad each key presses for a given
 * mode and keys32Role, and how Space, Up, Down, Backspace and the cursor keys change that state.
 * ScriptKeysTest checks the events recorded in recorder.scriptEvents, filtered by
 * recorder.registeredEvents, and the heldKeys and heldModifiers bookkeeping, including focus loss.
 */
#include "KeyboardFixture.h"

#include <string>
#include <vector>

namespace
{
using ComputerKeysTest = KeyboardFixture;

TEST_F (ComputerKeysTest, KeyNamesHaveTheirCodesAndUnknownNamesHaveNone)
{
    // Codes start at 1000 for "1", so a name's code is 1000 plus its index in the table: "]" sits
    // at 43, "F1" at 44, and "END" is the last of numKeyNames.
    EXPECT_EQ (keyCode ("1"), 1000);
    EXPECT_EQ (keyCode ("]"), 1000 + 43);
    EXPECT_EQ (keyCode ("F1"), 1000 + 44);
    EXPECT_EQ (keyCode ("END"), 1000 + numKeyNames - 1);
    // Lowercase, unlisted, empty and non-ASCII names all give 0, the code that means no key.
    for (const char* unknown : { "q", "F13", "", "SPACE", "é" })
        EXPECT_EQ (keyCode (unknown), 0) << unknown;
}

TEST_F (ComputerKeysTest, EachKeyPressesAndReleasesItsPadInEveryMode)
{
    struct Case
    {
        int mode;
        int role;
        const char* key;
        int pad;
    };
    // In Main, Scale and Snapshot mode, role 0 maps the letter rows onto pads from 32 (Q is 40)
    // and role 1 onto pads from 0 (Q is 8); Command and Property mode give Q pad 8 in role 0; F1
    // to F8 are pads 64 to 71.
    const Case cases[] {
        { MainMode, 0, "1", 32 },      { MainMode, 0, "Q", 40 },      { MainMode, 0, ",", 63 },
        { MainMode, 1, "Q", 8 },       { MainMode, 1, ",", 31 },      { ScaleMode, 0, "Q", 40 },
        { ScaleMode, 1, "Q", 8 },      { SnapshotMode, 0, "Q", 40 },  { SnapshotMode, 1, "K", 23 },
        { CommandMode, 0, "1", 0 },    { CommandMode, 0, "Q", 8 },    { PropertyMode, 0, "Q", 8 },
        { MainMode, 0, "F1", 64 },     { MainMode, 1, "F8", 71 },     { PropertyMode, 0, "F3", 66 },
        { MainMode, 0, "DEL", 73 },    { CommandMode, 0, "TAB", 74 }, { MainMode, 0, "9", 76 },
        { MainMode, 0, ".", 79 },      { CommandMode, 0, "O", 77 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.key) + " in mode " + std::to_string (c.mode) + " role " + std::to_string (c.role));
        mode = c.mode;
        keys32Role = c.role;
        keyDown (c.key);
        EXPECT_EQ (padsDown(), std::set<int> { c.pad });
        keyUp (c.key);
        EXPECT_TRUE (padsDown().empty());
        // Clears pads and the edit state so that one case's press cannot change what the next case
        // sees.
        clearPadState();
        editState = Idle;
    }
}

TEST_F (ComputerKeysTest, KeysActOnlyOnTheEdgesOfTheirState)
{
    recorder.now = 1.0;
    keyDown ("Q");
    const auto firstPress = pressTime[40];
    // With now at 2.0, W's pad records 2000, so pressTime holds thousandths of now; Q's time stays
    // at its first press.
    recorder.now = 2.0;
    keyDown ("W"); // another key changes; Q is still down and is not pressed again
    EXPECT_EQ (padsDown(), (std::set<int> { 40, 41 }));
    EXPECT_EQ (pressTime[40], firstPress);
    EXPECT_EQ (pressTime[41], 2000u);
}

TEST_F (ComputerKeysTest, HoldingSpaceLendsTheKeysToTheStepPadsUntilItIsReleased)
{
    keyDown ("SPC");
    EXPECT_EQ (keys32Role, 1);
    keyDown ("Q");
    EXPECT_EQ (padsDown(), std::set<int> { 8 });
    keyUp ("SPC");
    EXPECT_EQ (keys32Role, 0);
    // Space's release also releases pad 8, even though Q is still down; Q acts again only when it
    // is released and pressed anew, now as pad 40.
    EXPECT_TRUE (padsDown().empty()) << "the step pad still down is released with Space";

    keyUp ("Q");
    keyDown ("Q");
    EXPECT_EQ (padsDown(), std::set<int> { 40 });
}

TEST_F (ComputerKeysTest, SpaceFlipsTheRoleBothWaysButOnlyInMainAndScaleMode)
{
    // Space flips whatever role is set, and its release restores it.
    keys32Role = 1;
    keyDown ("SPC");
    EXPECT_EQ (keys32Role, 0);
    keyDown ("Q");
    EXPECT_EQ (padsDown(), std::set<int> { 40 });
    keyUp ("SPC");
    EXPECT_EQ (keys32Role, 1);
    EXPECT_TRUE (padsDown().empty());
    keyUp ("Q");

    // Outside Main and Scale mode, Space leaves the role unchanged.
    for (const int otherMode : { CommandMode, PropertyMode, SnapshotMode })
    {
        mode = otherMode;
        keys32Role = 0;
        keyDown ("SPC");
        EXPECT_EQ (keys32Role, 0) << "mode " << otherMode;
        keyUp ("SPC");
    }
}

TEST_F (ComputerKeysTest, UpAndDownChooseTheRoleAndReleaseThePadsOfTheOldOne)
{
    keyDown ("Q");
    // Changing role releases pad 40, which Q held in the old role.
    keyDown ("UP");
    EXPECT_EQ (keys32Role, 1);
    EXPECT_TRUE (padsDown().empty());
    keyUp ("UP");
    // Up sets role 1 rather than toggling it, so a second press keeps 1.
    keyDown ("UP");
    EXPECT_EQ (keys32Role, 1);
    keyDown ("DN");
    EXPECT_EQ (keys32Role, 0);

    keyUp ("DN");
    mode = CommandMode;
    keyDown ("UP");
    EXPECT_EQ (keys32Role, 0) << "the cursor keys do nothing in Command mode";
}

TEST_F (ComputerKeysTest, ShortRowsShiftTheFollowingKeysAndTheEndKeepsItsKeys)
{
    assign ({ "QWERTYUI", "ASDFGHJK", "ZXCVBNM," }, "9OL.");
    // The second layout is 21 characters across its rows, so after the fixed digit row the last
    // three pad characters keep "NM," from the first layout, and the function pads keep "L." after
    // the new "12".
    assign ({ "QWERT", "ASDFGHJK", "ZXCVBNM," }, "12");

    EXPECT_EQ (std::string (padKeyCharacter, numPadKeys), "12345678QWERTASDFGHJKZXCVBNM,NM,");
    EXPECT_EQ (std::string (funcPadKeyCharacter, numFuncPads), "12L.");

    keyDown ("A");
    // A is the 14th character of the new rows, index 13, so it presses pad 45.
    EXPECT_EQ (padsDown(), std::set<int> { 32 + 13 });
    keyUp ("A");
    keyDown ("N");
    // N appears at indexes 26 and 29, so one key holds both pads.
    EXPECT_EQ (padsDown(), (std::set<int> { 32 + 26, 32 + 29 }));
}

TEST_F (ComputerKeysTest, ACharacterOutsideTheTableNeverActs)
{
    assign ({ "QWERTYUq", "ASDFGHJK", "ZXCVBNM," }, "9OL\xe9");
    // A character outside the table is stored as it is, but it gets code 0.
    EXPECT_EQ (padKeyCharacter[15], 'q');

    // A keyboard on which only code 0 is down: a key without a code must not read it.
    pollComputerKeyboard ([] (int code) { return code == 0; });
    EXPECT_TRUE (padsDown().empty());
}

TEST_F (ComputerKeysTest, BackspaceIsShiftThatShowsTheLoopWithoutHoldingThePad)
{
    // Backspace enters ShiftHeld, shows the loop and switches the top row, but counts a hold on
    // shiftPad without marking the pad down.
    keyDown ("BS");
    EXPECT_EQ (loopDisplay, 1);
    EXPECT_EQ (editState, ShiftHeld);
    EXPECT_EQ (topRowMode, 1);
    EXPECT_EQ (padDown[shiftPad], 0);
    EXPECT_EQ (holdCounter[shiftPad], 1);
    keyUp ("BS");
    EXPECT_EQ (loopDisplay, 0);
    EXPECT_EQ (editState, Idle);
    EXPECT_EQ (topRowMode, 0);
    EXPECT_EQ (holdCounter[shiftPad], 0);

    keyDown ("DEL");
    EXPECT_EQ (editState, ShiftHeld);
    EXPECT_EQ (padDown[shiftPad], 1);
    EXPECT_EQ (loopDisplay, 0) << "Delete is the plain Shift pad";
}

TEST_F (ComputerKeysTest, BackspaceWaitsForTheCore)
{
    // While coreReady is 0, Backspace changes nothing; the next poll after readiness sees the key
    // still down and acts.
    coreReady = 0;
    keyDown ("BS");
    EXPECT_EQ (loopDisplay, 0);
    EXPECT_EQ (editState, Idle);

    coreReady = 1;
    poll();
    EXPECT_EQ (loopDisplay, 1) << "the key still down acts once the core is ready";
}

class ScriptKeysTest : public KeyboardFixture
{
protected:
    void SetUp() override
    {
        KeyboardFixture::SetUp();
        // Registers both directions so that every raised event is recorded.
        recorder.registeredEvents = E_PCKEY_DN | E_PCKEY_UP;
    }

    bool keyStateChanged (bool isKeyDown)
    {
        // Asks the fixture's `down` set whether a code is still down.
        return scriptKeyStateChanged (isKeyDown, [this] (int code) { return down.count (code) != 0; });
    }

    using Events = std::vector<std::pair<std::uint32_t, int>>;
};

TEST_F (ScriptKeysTest, AnAutoRepeatingKeyIsRaisedOnce)
{
    EXPECT_TRUE (scriptTakesKeys());
    // Only the first press of A is raised and returns true; repeats and code 0 return false, and
    // heldKeys holds A once.
    EXPECT_TRUE (scriptKeyDown ('A'));
    EXPECT_FALSE (scriptKeyDown ('A'));
    EXPECT_FALSE (scriptKeyDown ('A'));
    EXPECT_FALSE (scriptKeyDown (0));
    EXPECT_EQ (recorder.scriptEvents, (Events { { E_PCKEY_DN, 'A' } }));
    EXPECT_EQ (heldKeys, std::vector<int> { 'A' });
}

TEST_F (ScriptKeysTest, KeysReleasedTogetherRaiseOneEventForTheLaterKey)
{
    down = { 'A', 'B', 'C' };
    scriptKeyDown ('A');
    scriptKeyDown ('B');
    scriptKeyDown ('C');
    recorder.scriptEvents.clear();

    // Nothing is raised while every held key is still down.
    EXPECT_FALSE (keyStateChanged (true));
    down = { 'C' };
    // A and B are released together; only B's release is raised, A is dropped silently, and C
    // stays held.
    EXPECT_TRUE (keyStateChanged (false));
    EXPECT_EQ (recorder.scriptEvents, (Events { { E_PCKEY_UP, 'B' } }));
    EXPECT_EQ (heldKeys, std::vector<int> { 'C' });
}

TEST_F (ScriptKeysTest, OnlyTheRegisteredDirectionIsRaisedAndConsumed)
{
    recorder.registeredEvents = E_PCKEY_UP;
    // With only releases registered, the press is not raised and returns false, yet A is held, so
    // its release is raised and returns true.
    EXPECT_FALSE (scriptKeyDown ('A'));
    EXPECT_EQ (heldKeys, std::vector<int> { 'A' });
    EXPECT_TRUE (keyStateChanged (false));

    recorder.registeredEvents = E_PCKEY_DN;
    scriptKeyDown ('B');
    EXPECT_FALSE (keyStateChanged (false));
    EXPECT_EQ (recorder.scriptEvents, (Events { { E_PCKEY_UP, 'A' }, { E_PCKEY_DN, 'B' } }));
}

TEST_F (ScriptKeysTest, ModifiersAreReportedInTheirOrderAndFocusLossLetsEverythingGo)
{
    scriptModifiersChanged (ctrlBit | commandBit | shiftBit);
    scriptModifiersChanged (ctrlBit | commandBit);
    scriptKeyDown ('X');
    scriptModifiersChanged (ctrlBit | commandBit | altBit);
    scriptFocusLost();

    const int m = modifierKeyCode;
    // Modifier codes are raised in ascending order: shift is m+1 and alt is m+2; focus loss
    // releases X first, then each modifier.
    EXPECT_EQ (recorder.scriptEvents, (Events { { E_PCKEY_DN, m + 1 }, { E_PCKEY_DN, m + 4 }, { E_PCKEY_DN, m + 8 },
                                                 { E_PCKEY_UP, m + 1 }, { E_PCKEY_DN, 'X' }, { E_PCKEY_DN, m + 2 },
                                                 { E_PCKEY_UP, 'X' }, { E_PCKEY_UP, m + 2 }, { E_PCKEY_UP, m + 4 },
                                                 { E_PCKEY_UP, m + 8 } }));
    EXPECT_TRUE (heldKeys.empty());
    EXPECT_EQ (heldModifiers, 0);
    EXPECT_TRUE (padsDown().empty());
}
} // namespace

namespace
{
TEST_F (ComputerKeysTest, LeftAndRightHoldTheCurrentStepLikeTheAlternativeStepPads)
{
    // Left holds targetStep as a step-hold selection anchored at 5 without marking any pad down.
    targetStep = 5;
    keyDown ("LFT");
    EXPECT_EQ (editState, StepsHeld);
    EXPECT_EQ (selectionAnchor, 5);
    EXPECT_TRUE (padsDown().empty()) << "no step pad is down";
    keyUp ("LFT");
    EXPECT_EQ (editState, Idle);

    keyDown ("RGT");
    EXPECT_EQ (editState, StepsHeld);
    keyUp ("RGT");
    EXPECT_EQ (editState, Idle);

    mode = CommandMode;
    // Command mode ignores the cursor keys, so the edit state stays Idle.
    keyDown ("LFT");
    EXPECT_EQ (editState, Idle) << "the cursor keys do nothing in Command mode";
}
} // namespace
