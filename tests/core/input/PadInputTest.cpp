/*
 * Checks pad handling as it reaches the core through padEvent and handleMidiInput. A RecordingHost
 * catches what the core does: messages per port and slot, script events, all-notes-off requests,
 * screen refreshes, and a simulated clock and folder. SetUp sets every global the pad code reads:
 * empty sequence, stopped transport, every track on the test sound with block follow on, Main
 * mode, no selection, Launchpad MK2 tables and the default function pads, and coreReady last.
 * TearDown clears coreReady first and puts back the Launchpad MK1 tables and the default function
 * pads. The tests cover Hold timing, the Mode pad, Shift and Loop, track and block pads, function
 * pad actions, Snapshot mode, LED economy and MIDI input routing.
 */
#include "RecordingHost.h"
#include "TempFolder.h"

#include "controller/profiles/ControllerProfiles.h"
#include "controller/input/FunctionPads.h"
#include "controller/leds/LedFeedback.h"
#include "controller/input/PadInput.h"
#include "engine/Scales.h"
#include "controller/input/Snapshots.h"
#include "controller/entry/StepEntry.h"
#include "engine/OutputRouting.h"
#include "engine/Playback.h"
#include "engine/ScriptEvents.h"
#include "engine/SequenceData.h"
#include "files/MidiExport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

class PadInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearSequenceData();
        resetPlayback (0);
        for (std::uint8_t t = 0; t < numTracks; ++t)
        {
            routing[t] = destinationTestSound;
            currentBlock[t] = 0;
            blockFollow[t] = 1;
        }
        actvTrk = 0;
        mode = MainMode;
        editState = Idle;
        entryArmed = 0;
        recordingStep = none;
        clearSelection();
        clearPadState();
        clearLedLayers();
        clearSnapshotStore();
        // The actions are copied first and then normalised, so the derived snapshot and fit pad
        // indexes match the array.
        std::copy (std::begin (defaultFuncPadAction), std::end (defaultFuncPadAction), funcPadAction);
        normaliseFuncPads();
        muteAll = 0;
        quitRequest = 0;
        controllerType = LaunchpadMk2;
        // Pad tables and colour codes are rebuilt for the MK2 before any pad lights, so LED
        // messages use its codes.
        buildPadTables();
        buildColourCodes();
        // Set last: while it is 0, pads are ignored, as NothingHappensBeforeTheCoreIsReady shows.
        coreReady = 1;
    }

    void TearDown() override
    {
        coreReady = 0;
        mode = MainMode;
        for (std::uint8_t t = 0; t < numTracks; ++t)
            routing[t] = destinationTestSound;
        actvTrk = 0;
        fitToScaleDir = 0;
        controllerType = LaunchpadMk1;
        buildPadTables();
        std::copy (std::begin (defaultFuncPadAction), std::end (defaultFuncPadAction), funcPadAction);
        normaliseFuncPads();
    }

    static void press (std::uint8_t pad) { padEvent (pad, 255, Press); }
    static void release (std::uint8_t pad) { padEvent (pad, 255, Release); }
    static void tap (std::uint8_t pad)
    {
        press (pad);
        release (pad);
    }

    // normaliseFuncPads runs after every assignment, because it can rewrite other pads' actions
    // and move snapshotFuncPad, fitUpFuncPad and fitDownFuncPad.
    static void assignFunctionPad (int index, int action)
    {
        funcPadAction[index] = static_cast<std::uint8_t> (action);
        normaliseFuncPads();
    }

    RecordingHost recorder;
};

TEST_F (PadInputTest, FirstHoldOnTheEleventhPassThenEveryPass)
{
    // 12.345 s on the simulated clock is stored as pressTime 12345 ms.
    recorder.now = 12.345;
    press (20);
    EXPECT_EQ (padDown[20], 1);
    EXPECT_EQ (pressTime[20], 12345u);

    for (int pass = 1; pass <= 10; ++pass)
    {
        heldPadPass();
        EXPECT_EQ (padHeld[20], 0) << "pass " << pass;
    }
    // The eleventh pass marks the pad held and resets holdCounter, and the next pass keeps it
    // held.
    heldPadPass();
    EXPECT_EQ (padHeld[20], 1);
    EXPECT_EQ (holdCounter[20], 0);
    heldPadPass();
    EXPECT_EQ (padHeld[20], 1);

    recorder.now = 14.0;
    release (20);
    EXPECT_EQ (padDown[20], 0);
    EXPECT_EQ (padHeld[20], 0);
    // The release moves the press time into previousPressTime.
    EXPECT_EQ (previousPressTime[20], 12345u);

    // A second short press: the press times move down, and no Hold comes.
    press (20);
    for (int pass = 0; pass < 10; ++pass)
        heldPadPass();
    release (20);
    heldPadPass();
    heldPadPass();
    EXPECT_EQ (padHeld[20], 0);
    // The second press, at 14000 ms, now fills both pressTime and previousPressTime, and the first
    // press's 12345 has moved to olderPressTime.
    EXPECT_EQ (pressTime[20], 14000u);
    EXPECT_EQ (previousPressTime[20], 14000u);
    EXPECT_EQ (olderPressTime[20], 12345u);
}

TEST_F (PadInputTest, HeldFunctionPadGetsHoldsButNoSecondAction)
{
    assignFunctionPad (1, actionScriptEvent);
    recorder.registeredEvents = E_FUNCPAD;
    press (77);
    for (int pass = 0; pass < 15; ++pass)
        heldPadPass();
    release (77);
    // The event value is the function pad's index plus one, negated on release: pad 77 is index 1,
    // so 2 and then -2. Fifteen passes cross the Hold threshold, but they add no event.
    const std::vector<std::pair<std::uint32_t, int>> expected { { E_FUNCPAD, 2 }, { E_FUNCPAD, -2 } };
    EXPECT_EQ (recorder.scriptEvents, expected);
}

TEST_F (PadInputTest, NothingHappensBeforeTheCoreIsReady)
{
    // With coreReady 0, nothing is recorded: no padDown, no transport change, no screen refresh.
    coreReady = 0;
    press (72);
    heldPadPass();
    EXPECT_EQ (padDown[72], 0);
    EXPECT_EQ (playing.load(), 0);
    EXPECT_EQ (recorder.screenRefreshes, 0);
}

TEST_F (PadInputTest, ModePadChoosesTheModeByWhatIsHeld)
{
    // A heldPad of 255 means no pad held. The held pad is set in padDown directly, so it triggers
    // no action of its own.
    const struct { int startMode; int heldPad; int state; int expectedMode; } cases[] {
        { MainMode, 255, Idle, PropertyMode },
        { MainMode, funcShiftPad, Idle, CommandMode },   // no selection needed
        { MainMode, 255, StepsHeld, CommandMode },
        { MainMode, blockFollowPad, Idle, ScaleMode },
        { CommandMode, 255, Idle, MainMode },
        { ScaleMode, funcShiftPad, Idle, MainMode },
        { PropertyMode, 255, Idle, MainMode },
    };
    for (const auto& c : cases)
    {
        mode = c.startMode;
        editState = c.state;
        clearPadState();
        if (c.heldPad != 255)
            padDown[c.heldPad] = 1;
        press (modePad);
        EXPECT_EQ (mode, c.expectedMode) << "from mode " << c.startMode << " holding " << c.heldPad;
        // Command mode entered with steps held keeps the selection but resets editState to Idle.
        if (c.expectedMode == CommandMode)
            EXPECT_EQ (editState, Idle);
        release (modePad);
        setMode (MainMode);
    }
}

TEST_F (PadInputTest, Pad39AndModeEntersCommandModeWithoutSelection)
{
    // Holding funcShiftPad enters Command mode even with no selection anchor.
    press (funcShiftPad);
    press (modePad);
    EXPECT_EQ (mode, CommandMode);
    EXPECT_EQ (selectionAnchor, 255);
    EXPECT_EQ (editState, Idle);
}

TEST_F (PadInputTest, LeavingMainModeKeepsTheSelectionOnlyForCommandMode)
{
    // Command mode keeps the selection 3 to 6 but disarms step-note entry. Property mode drops
    // both the selection and the held-key state.
    selectionAnchor = 3;
    selectionEnd = 6;
    editState = StepsHeld;
    entryArmed = 1;
    setMode (CommandMode);
    EXPECT_EQ (selectionAnchor, 3);
    EXPECT_EQ (selectionEnd, 6);
    EXPECT_EQ (entryArmed, 0);
    setMode (MainMode);

    editState = KeysHeld;
    setMode (PropertyMode);
    EXPECT_EQ (selectionAnchor, 255);
    EXPECT_EQ (editState, Idle);

    // 7 is not a mode setMode accepts, so the current mode stays.
    setMode (7);
    EXPECT_EQ (mode, PropertyMode);
}

TEST_F (PadInputTest, ShiftAndLoopPads)
{
    // loopFirst and loopLast start as the whole track, 0 to 63, which turning the loop off later
    // brings back.
    TrackProp& prop = trackProps[0];
    prop.Blocks = 2;
    loopFirst[0] = 0;
    loopLast[0] = 63;

    // Shift held: Loop shows the loop range while it is down.
    press (shiftPad);
    EXPECT_EQ (editState, ShiftHeld);
    press (loopPad);
    EXPECT_EQ (loopDisplay, 1);
    release (loopPad);
    EXPECT_EQ (loopDisplay, 0);
    release (shiftPad);
    EXPECT_EQ (editState, Idle);

    // Without a loop start, Loop does nothing.
    tap (loopPad);
    EXPECT_EQ (prop.LoopOn, 0);

    // A selection becomes the loop and the play range.
    selectionAnchor = 40;
    selectionEnd = 47;
    editState = StepsHeld;
    // With a selection of 40 to 47, Loop stores the range, turns the loop on, sets the play range
    // and cueSet, and clears the selection.
    tap (loopPad);
    EXPECT_EQ (prop.LoopStart, 40);
    EXPECT_EQ (prop.LoopEnd, 47);
    EXPECT_EQ (prop.LoopOn, 1);
    EXPECT_EQ (loopFirst[0].load(), 40);
    EXPECT_EQ (loopLast[0].load(), 47);
    EXPECT_EQ (cueSet[0].load(), 1);
    EXPECT_EQ (selectionAnchor, 255);
    EXPECT_EQ (editState, Idle);

    // Without a selection it toggles: off gives the whole track, on the stored range.
    tap (loopPad);
    EXPECT_EQ (prop.LoopOn, 0);
    EXPECT_EQ (loopFirst[0].load(), 0);
    EXPECT_EQ (loopLast[0].load(), 63);
    tap (loopPad);
    EXPECT_EQ (prop.LoopOn, 1);
    EXPECT_EQ (loopFirst[0].load(), 40);
    EXPECT_EQ (loopLast[0].load(), 47);
}

TEST_F (PadInputTest, ShiftArmsStepNoteEntryOnAHeldStepThatIsNotSkipped)
{
    // Step 5 is skipped, so Shift must not arm entry on it; the same step unskipped does arm it.
    selectionAnchor = selectionEnd = 5;
    editState = StepsHeld;
    steps[0][5].Skip = 1;
    press (shiftPad);
    EXPECT_EQ (entryArmed, 0);
    release (shiftPad);

    steps[0][5].Skip = 0;
    press (shiftPad);
    EXPECT_EQ (entryArmed, 1);
    EXPECT_EQ (topRowMode, 3);
    release (shiftPad);

    // Shift again cancels it.
    press (shiftPad);
    EXPECT_EQ (entryArmed, 0);
    EXPECT_EQ (selectionAnchor, 255);
    EXPECT_EQ (editState, Idle);
}

TEST_F (PadInputTest, PlayPadStartsAndStops)
{
    tap (playPad);
    EXPECT_EQ (playing.load(), 1);
    tap (playPad);
    EXPECT_EQ (playing.load(), 0);
}

TEST_F (PadInputTest, TrackAndBlockPads)
{
    trackProps[2].Blocks = 2;
    selectionAnchor = selectionEnd = 4;

    // Pad 64 is track 0, as the mute below shows, so pad 66 is track 2. Choosing a track clears
    // the selection.
    tap (66);
    EXPECT_EQ (actvTrk.load(), 2);
    EXPECT_EQ (selectionAnchor, 255);

    tap (69);
    EXPECT_EQ (currentBlock[2].load(), 1);
    EXPECT_EQ (blockFollow[2].load(), 0);

    // A block past the track's length stays unchosen, but block follow still ends.
    blockFollow[2] = 1;
    tap (71);
    EXPECT_EQ (currentBlock[2].load(), 1);
    EXPECT_EQ (blockFollow[2].load(), 0);

    // With Shift held a track pad mutes that track instead.
    press (shiftPad);
    tap (64);
    EXPECT_EQ (trackProps[0].Mute, 1);
    // Muting through Shift leaves the active track at 2.
    EXPECT_EQ (actvTrk.load(), 2);
    tap (64);
    EXPECT_EQ (trackProps[0].Mute, 0);
    release (shiftPad);

    // Ignored while a step is being recorded.
    recordingStep = 3;
    tap (65);
    EXPECT_EQ (actvTrk.load(), 2);
}

// in is written into funcPadAction and out is what normalisation must leave. The three indexes are
// the pads expected for snapshot, fit up and fit down, with 255 for none.
struct NormaliseCase
{
    std::uint8_t in[4];
    std::uint8_t out[4];
    std::uint8_t snapshot, fitUp, fitDown;
};

TEST_F (PadInputTest, NormaliseFuncPadsKeepsEachActionOnTheLastPad)
{
    // In the row {7,7,10,7}, 7 survives only on pad 3 and 10 on pad 2, and the expected snapshot
    // and fit-up indexes, 3 and 2, point at those pads.
    const NormaliseCase cases[] {
        { { 0, 0, 0, 1 }, { 0, 0, 0, 1 }, 255, 255, 255 },
        { { 7, 7, 10, 7 }, { 0, 0, 10, 7 }, 3, 2, 255 },
        { { 23, 23, 0, 23 }, { 23, 23, 0, 23 }, 255, 255, 255 },
        { { 11, 10, 11, 5 }, { 0, 10, 11, 5 }, 255, 1, 2 },
        { { 30, 2, 2, 2 }, { 0, 0, 0, 2 }, 255, 255, 255 },
    };
    for (const auto& c : cases)
    {
        std::copy (std::begin (c.in), std::end (c.in), funcPadAction);
        normaliseFuncPads();
        EXPECT_TRUE (std::equal (std::begin (c.out), std::end (c.out), funcPadAction)) << int (c.in[0]) << "," << int (c.in[1]);
        EXPECT_EQ (snapshotFuncPad, c.snapshot);
        EXPECT_EQ (fitUpFuncPad, c.fitUp);
        EXPECT_EQ (fitDownFuncPad, c.fitDown);
    }
}

TEST_F (PadInputTest, FunctionPadActions)
{
    // Mute acts only while the pad is down, and the pad is lit while it is.
    assignFunctionPad (0, actionMute);
    press (76);
    EXPECT_EQ (muteAll.load(), 1);
    EXPECT_EQ (funcPadLit[0], 1);
    release (76);
    EXPECT_EQ (muteAll.load(), 0);
    EXPECT_EQ (funcPadLit[0], 0);

    // Fit up sets 2 and fit down sets -2; a second fit down while -2 is set returns to 0.
    assignFunctionPad (1, actionFitUp);
    assignFunctionPad (2, actionFitDown);
    tap (77);
    EXPECT_EQ (fitToScaleDir.load(), 2);
    tap (78);
    EXPECT_EQ (fitToScaleDir.load(), -2);
    tap (78);
    EXPECT_EQ (fitToScaleDir.load(), 0);

    // Panic mutes while held and also asks the host for all notes off.
    assignFunctionPad (3, actionPanic);
    recorder.clear();
    press (79);
    EXPECT_EQ (muteAll.load(), 1);
    EXPECT_FALSE (recorder.allNotesOffRequests.empty());
    release (79);
    EXPECT_EQ (muteAll.load(), 0);

    // An action that does not handle its press leaves the pad dark.
    assignFunctionPad (3, actionNone);
    press (79);
    EXPECT_EQ (funcPadLit[3], 0);
    release (79);
}

TEST_F (PadInputTest, Pad39WithF1ExportsAndWithF4Quits)
{
    // The export goes into the host's folder, under a name made from the host's local time.
    TempFolder folder;
    recorder.folder = folder.text();
    midiFilePath.clear();
    assignFunctionPad (0, actionScriptEvent);
    assignFunctionPad (3, actionScriptEvent);
    recorder.registeredEvents = E_FUNCPAD;

    // While funcShiftPad is held, F1 (pad 76) exports a MIDI file and F4 (pad 79) requests quit.
    press (funcShiftPad);
    tap (76);
    EXPECT_TRUE (std::filesystem::exists (std::filesystem::path (folder.text()) / midiExportFileName (recorder.localTime())));
    EXPECT_EQ (quitRequest.load(), 0);

    const double before = recorder.now;
    tap (79);
    EXPECT_EQ (quitRequest.load(), 1);
    // The quit path advances the simulated clock by exactly 0.5 s.
    EXPECT_NEAR (recorder.now - before, 0.5, 1e-9);
    release (funcShiftPad);

    // Neither press nor release reached the pads' own action.
    EXPECT_TRUE (recorder.scriptEvents.empty());
    tap (76);
    // Once funcShiftPad is up, the same pad sends its own press and release events: two in all.
    EXPECT_EQ (recorder.scriptEvents.size(), 2u);
}

TEST_F (PadInputTest, FocusLossReleasesEveryHeldPad)
{
    assignFunctionPad (1, actionMute);
    assignFunctionPad (2, actionScriptEvent);
    recorder.registeredEvents = E_FUNCPAD;
    // Key pads and the two function pads: 77 mutes and 78 sends script events.
    for (std::uint8_t pad : { 3, 33, 63, 77, 78 })
        press (pad);
    ASSERT_EQ (muteAll.load(), 1);

    releaseAllPads();
    EXPECT_TRUE (std::all_of (std::begin (padDown), std::end (padDown), [] (int d) { return d == 0; }));
    EXPECT_EQ (muteAll.load(), 0);
    EXPECT_EQ (funcPadLit[1], 0);
    // releaseAllPads ends the mute and sends only function pad index 2's release, 2 plus one
    // negated, after its press.
    const std::vector<std::pair<std::uint32_t, int>> expected { { E_FUNCPAD, 3 }, { E_FUNCPAD, -3 } };
    EXPECT_EQ (recorder.scriptEvents, expected);
}

// Step 0 of each snapshot carries its number in the velocity.
void markSnapshot (StepRecord* snapshot, int mark)
{
    snapshot[0].Velocity = static_cast<std::uint8_t> (mark);
}

TEST_F (PadInputTest, SnapshotModeWithEightStoredSnapshots)
{
    assignFunctionPad (0, actionSnapshot);
    // The store is full, with maxSnapshots entries marked 10 up to 17.
    for (int k = 0; k < maxSnapshots; ++k)
        markSnapshot (snapshotStore[0][k], 10 + k);
    snapshotStoreCount[0] = maxSnapshots;
    steps[0][0].Velocity = 99;

    // Pressing the snapshot pad opens eight slots. Slot 0 holds the live steps (99), not kept by
    // default; slots 1 to 7 hold stored snapshots 0 to 6, kept. So the stored 17 gets no slot.
    press (76);
    ASSERT_EQ (mode, SnapshotMode);
    EXPECT_EQ (snapshotCount, 8);
    EXPECT_EQ (snapshotSlots[0][0].Velocity, 99);
    EXPECT_EQ (snapshotKeep[0], 0);
    for (int k = 1; k < maxSnapshots; ++k)
    {
        EXPECT_EQ (snapshotSlots[k][0].Velocity, 10 + k - 1);
        EXPECT_EQ (snapshotKeep[k], 1);
    }
    release (76);
    EXPECT_EQ (mode, SnapshotMode); // nothing was used

    // Leaving without choosing: the live steps were not kept and the unslotted 17 is gone, so the
    // store holds 10 to 16 and the steps stay at 99.
    tap (76);
    EXPECT_EQ (mode, MainMode);
    ASSERT_EQ (snapshotStoreCount[0], 7);
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ (snapshotStore[0][k][0].Velocity, 10 + k);
    EXPECT_EQ (steps[0][0].Velocity, 99);
}

TEST_F (PadInputTest, SnapshotSlotsAndKeepFlags)
{
    assignFunctionPad (2, actionSnapshot);
    for (int k = 0; k < 3; ++k)
        markSnapshot (snapshotStore[1][k], 20 + k);
    snapshotStoreCount[1] = 3;
    actvTrk = 1;
    steps[1][0].Velocity = 99;

    // A press and release with nothing used leaves Snapshot mode open with four slots: the live
    // steps and three stored snapshots.
    press (78);
    release (78);
    ASSERT_EQ (snapshotCount, 4);

    // Slot pads start at 40, so 43 is slot 3 (stored index 2, velocity 22) and 42 is slot 2 (21).
    tap (43);                               // slot 3: the third stored snapshot
    EXPECT_EQ (steps[1][0].Velocity, 22);
    tap (43);                               // the same slot again: back to the live steps
    EXPECT_EQ (steps[1][0].Velocity, 99);
    tap (42);
    EXPECT_EQ (steps[1][0].Velocity, 21);
    tap (44);                               // no slot 4
    EXPECT_EQ (snapshotSelected, 2);

    // Keep pads start at 48: 48 keeps slot 0's live steps, and 50 drops slot 2, the stored
    // snapshot marked 21.
    tap (48);                               // keep the live steps
    tap (50);                               // drop the second stored snapshot
    tap (65);                               // another track only blinks
    EXPECT_EQ (actvTrk.load(), 1);

    press (78);
    release (78);
    EXPECT_EQ (mode, MainMode);
    // The store becomes live 99, 20 and 22, while the steps stay on the selected slot 2, marked
    // 21.
    ASSERT_EQ (snapshotStoreCount[1], 3);
    EXPECT_EQ (snapshotStore[1][0][0].Velocity, 99);
    EXPECT_EQ (snapshotStore[1][1][0].Velocity, 20);
    EXPECT_EQ (snapshotStore[1][2][0].Velocity, 22);
    EXPECT_EQ (steps[1][0].Velocity, 21);
}

TEST_F (PadInputTest, UsedSnapshotModeEndsWithTheReleaseOfItsPad)
{
    assignFunctionPad (0, actionSnapshot);
    // Tapping keep pad 48 counts as using the mode, so the release of pad 76 ends it and stores
    // the kept live steps.
    press (76);
    tap (48);
    release (76);
    EXPECT_EQ (mode, MainMode);
    EXPECT_EQ (snapshotStoreCount[0], 1);
}

TEST_F (PadInputTest, PressThatChangesNothingSendsNoLedMessage)
{
    // The LEDs are rendered and the recorder cleared first, so only what the tap changes is
    // recorded.
    renderLeds();
    recorder.clear();
    tap (76); // "(None)"
    EXPECT_TRUE (recorder.bytesOn (RecordingHost::Port::Controller).empty());

    // A press that does change a pad sends that pad alone.
    assignFunctionPad (0, actionMute);
    press (76);
    OutMessage lit;
    ASSERT_TRUE (makeLedMessage (76, Green, lit));
    const std::vector<Bytes> expected { Bytes (lit.data(), lit.data() + lit.length()) };
    EXPECT_EQ (recorder.bytesOn (RecordingHost::Port::Controller), expected);
    release (76);
}

TEST_F (PadInputTest, ControllerInputBecomesPadEvents)
{
    // On the MK2, note 81 decodes to pad 0 and a note-on with velocity 0 is a release. The
    // two-byte message is dropped, so pad 1 stays up.
    const std::uint8_t pressMsg[] { 0x90, 81, 127 };
    const std::uint8_t releaseMsg[] { 0x90, 81, 0 };
    const std::uint8_t truncated[] { 0x90, 82 };
    const MidiInputMessage batch[] { { pressMsg, 3 }, { truncated, 2 } };
    handleMidiInput (batch, 2, MidiInputSource::Controller);
    EXPECT_EQ (padDown[0], 1);
    EXPECT_EQ (padDown[1], 0);
    EXPECT_GE (recorder.screenRefreshes, 1);

    const MidiInputMessage off[] { { releaseMsg, 3 } };
    handleMidiInput (off, 1, MidiInputSource::Controller);
    EXPECT_EQ (padDown[0], 0);
}

TEST_F (PadInputTest, ScriptControlledInputGoesToTheScript)
{
    // A script-controlled controller never makes pad events; with no registered event its input
    // goes nowhere.
    controllerType = ScriptControlled;
    const std::uint8_t note[] { 0x92, 60, 100 };
    const std::uint8_t sysex[] { 0xF0, 0x7E, 0x01, 0xF7 };
    const std::uint8_t programChange[] { 0xC0, 5 };
    const MidiInputMessage batch[] { { note, 3 }, { sysex, 4 }, { programChange, 2 } };

    handleMidiInput (batch, 3, MidiInputSource::Controller);
    EXPECT_TRUE (recorder.scriptEvents.empty());

    recorder.registeredEvents = E_MIDIIN_CTRL;
    handleMidiInput (batch, 3, MidiInputSource::Controller);
    // Each message is packed into its value from its first three bytes: 0x92 60 100 gives
    // 0x923C64, the sysex keeps its first three bytes, and the two-byte program change is padded
    // with 0. controllerInputBytes keeps the last message.
    const std::vector<std::pair<std::uint32_t, int>> expected { { E_MIDIIN_CTRL, 0x923C64 }, { E_MIDIIN_CTRL, 0xF07E01 }, { E_MIDIIN_CTRL, 0xC00500 } };
    EXPECT_EQ (recorder.scriptEvents, expected);
    EXPECT_EQ (controllerInputBytes, Bytes (std::begin (programChange), std::end (programChange)));
    EXPECT_TRUE (std::all_of (std::begin (padDown), std::end (padDown), [] (int d) { return d == 0; }));
}

TEST_F (PadInputTest, KeyboardInput)
{
    const std::uint8_t noteOn[] { 0x91, 64, 90 };
    const std::uint8_t controller[] { 0xB1, 1, 64 };
    const MidiInputMessage batch[] { { noteOn, 3 }, { controller, 3 } };

    // Non-note messages go to a plug-in destination only, stamped 1 ms.
    handleMidiInput (batch, 2, MidiInputSource::Keyboard);
    EXPECT_TRUE (recorder.bytesOn (RecordingHost::Port::Plugin).empty());
    EXPECT_GE (recorder.screenRefreshes, 1);

    // A plug-in destination of destinationPlugin1 + 2 sends the controller change to plug-in slot
    // 2, stamped 1 ms. With the test sound it went nowhere.
    routing[0] = destinationPlugin1 + 2;
    handleMidiInput (batch, 2, MidiInputSource::Keyboard);
    const auto passed = std::find_if (recorder.sent.begin(), recorder.sent.end(), [&] (const RecordingHost::Sent& s)
                                      { return s.bytes == Bytes (std::begin (controller), std::end (controller)); });
    ASSERT_NE (passed, recorder.sent.end());
    EXPECT_EQ (passed->port, RecordingHost::Port::Plugin);
    EXPECT_EQ (passed->slot, 2);
    EXPECT_DOUBLE_EQ (passed->stampedTime, 0.001);

    // A registered script takes everything, and nothing else happens.
    recorder.clear();
    recorder.registeredEvents = E_MIDIIN_EXT;
    handleMidiInput (batch, 2, MidiInputSource::Keyboard);
    EXPECT_TRUE (recorder.bytesOn (RecordingHost::Port::Plugin).empty());
    // The note-on 0x91 64 90 packs to 0x91405A and the controller change 0xB1 1 64 to 0xB10140.
    // keyboardInputBytes keeps the last message.
    const std::vector<std::pair<std::uint32_t, int>> expected { { E_MIDIIN_EXT, 0x91405A }, { E_MIDIIN_EXT, 0xB10140 } };
    EXPECT_EQ (recorder.scriptEvents, expected);
    EXPECT_EQ (keyboardInputBytes, Bytes (std::begin (controller), std::end (controller)));
}
} // namespace
