/*
 * Checks Property mode and Scale mode as they are reached and played through the PadFixture
 * helpers press, release and tap, with the recorder's simulated clock timing taps and holds. Each
 * test enters its mode through the Mode pad, with the block follow pad held when Scale mode is
 * wanted. It then works pads and checks the shared state they change: bpm, tapCount, noteKey,
 * trackChannel, editState, the steps and the status text. SetUp wipes the remembered property
 * choices and the tempo so that no test inherits another's. TearDown returns to Main mode before
 * the fixture's own teardown.
 */
#include "PadFixture.h"

#include "controller/properties/PropertyEdit.h"
#include "controller/scales/ScaleMode.h"
#include "controller/scales/ScaleModeState.h"
#include "display/StatusText.h"

#include <cstring>
#include <map>
#include <string>

namespace
{
// Property and Scale mode reached and played through padEvent, with the
// recorder's simulated millisecond counter.
class ModePadsTest : public PadFixture
{
protected:
    void SetUp() override
    {
        PadFixture::SetUp();
        // 255 stands for no choice, the same value the step test lists as "none", so the status
        // text starts with no category or item remembered.
        propertyCategory = generalItem = trackItem = stepItem = 255;
        tapCount = 0;
        bpm = 100;
        // The clock is in seconds; the pad code keeps press times in milliseconds, so 12.345
        // becomes 12345, as PadInputTest checks.
        recorder.now = 100.0;
    }

    void TearDown() override
    {
        // Leaving through setMode ends whatever mode a failed test left open, so the next test
        // starts in Main mode.
        setMode (MainMode);
        PadFixture::TearDown();
    }

    // From Main mode with nothing held, a Mode press enters Property mode.
    void enterPropertyMode() { tap (modePad); }

    // Holding the block follow pad while Mode goes down chooses Scale mode instead, so it must be
    // pressed first and released last.
    void enterScaleMode()
    {
        press (blockFollowPad);
        tap (modePad);
        release (blockFollowPad);
    }
};

TEST_F (ModePadsTest, TappedTempoFromThePads)
{
    enterPropertyMode();
    ASSERT_EQ (mode, PropertyMode);
    tap (generalCategory);
    tap (46);
    EXPECT_EQ (upperStatusText(), "Property Mode - General - BPM (Tempo)");
    // The first tap only starts the count; the next taps come 0.5 s apart, and 60 / 0.5 gives the
    // expected 120 BPM.
    for (int i = 0; i < 4; ++i)
    {
        recorder.now += 0.5;
        tap (propertyActionPad);
    }
    EXPECT_EQ (bpm.load(), 120);

    // 1.3 s is past the 1.2 s limit, so this tap resets tapCount and leaves the tempo it found.
    recorder.now += 1.3;
    tap (propertyActionPad);
    EXPECT_EQ (tapCount, 0) << "a pause of more than 1.2 s starts over";
    EXPECT_EQ (bpm.load(), 120);
}

TEST_F (ModePadsTest, HeldUpPadRepeatsEveryPass)
{
    enterPropertyMode();
    tap (generalCategory);
    tap (46);
    press (propertyUpPad);
    // The press itself steps once, from 100 to 101; repeats only come from heldPadPass.
    EXPECT_EQ (bpm.load(), 101);
    // This follows the Hold timing PadInputTest checks: nothing for ten passes, then one step on
    // the eleventh and one on every pass after it.
    for (int pass = 0; pass < 10; ++pass)
        heldPadPass();
    EXPECT_EQ (bpm.load(), 101) << "no repeat within the first second";
    heldPadPass();
    EXPECT_EQ (bpm.load(), 102);
    heldPadPass();
    heldPadPass();
    EXPECT_EQ (bpm.load(), 104);
    release (propertyUpPad);
    heldPadPass();
    EXPECT_EQ (bpm.load(), 104);
}

TEST_F (ModePadsTest, ScaleChangesRebuildTheKeysOfEveryTrack)
{
    enterScaleMode();
    ASSERT_EQ (mode, ScaleMode);
    // Note 63 has no key on any track before the change, so the check after the rotation shows
    // that every track was rebuilt, not only the active one.
    for (std::uint8_t t = 0; t < numTracks; ++t)
        EXPECT_EQ (noteKey[t][63], none) << "E flat is not in C major";
    tap (0); // rotate to the second mode: D dorian on C, with E flat
    for (std::uint8_t t = 0; t < numTracks; ++t)
        EXPECT_NE (noteKey[t][63], none) << "track " << int (t);
    EXPECT_EQ (upperStatusText(), "Scale Mode - C <User Scale Buffer>");

    // The root panel turns the ring pads into roots; ring pad 2 gives root 2, D, so note 62 must
    // now have a key on every track.
    tap (rootPanel);
    tap (ringPads[2]);
    EXPECT_EQ (root.load(), 2);
    for (std::uint8_t t = 0; t < numTracks; ++t)
        EXPECT_NE (noteKey[t][62], none) << "D is the new root";
    EXPECT_EQ (upperStatusText(), "Scale Mode - [D] <User Scale Buffer>");
}

TEST_F (ModePadsTest, TrackChangeKeepsThePropertyItemAndShowsTheNewTrack)
{
    // Track 1 starts on channel 9 and track 0 on 0, so the Up press must move only the track
    // chosen from the top row.
    trackChannel[1] = 9;
    enterPropertyMode();
    tap (trackCategory);
    tap (45);
    // A top-row pad picks track 1 while Property mode stays on the Track category and its MIDI
    // channel item.
    tap (firstTopRowPad + 1);
    EXPECT_EQ (actvTrk.load(), 1);
    tap (propertyUpPad);
    EXPECT_EQ (trackChannel[1], 10);
    EXPECT_EQ (trackChannel[0], 0);
    EXPECT_EQ (upperStatusText(), "Property Mode - Track - MIDI Ch.");
    // Mode leaves Property mode; coming back must show the same category and item without a new
    // choice.
    tap (modePad);
    enterPropertyMode();
    EXPECT_EQ (upperStatusText(), "Property Mode - Track - MIDI Ch.") << "the choice survives leaving the mode";
}
// A pad let go after the mode changed under it (the mode change already
// released it), or a release the controller sends twice, acts in no mode.
TEST_F (ModePadsTest, AReleaseOfAPadThatIsNotDownDoesNothing)
{
    enterPropertyMode();
    tap (generalCategory);
    tap (42); // "- Clear Sequence Data", remembered
    tap (modePad);
    setNotes (3, { 60 });
    setNotes (5, { 64, 67 });

    // Pad 56 goes down in Main mode, and Mode is pressed while it is held. If its release in
    // Property mode were read as a press of the remembered Clear Sequence Data item, steps 3 and 5
    // would be wiped.
    press (56);
    press (modePad);
    ASSERT_EQ (mode, PropertyMode);
    release (modePad);
    release (56);
    EXPECT_EQ (notesOf (3), std::vector<int> ({ 60 })) << "the key held through Mode cleared the sequence";
    EXPECT_EQ (notesOf (5), std::vector<int> ({ 64, 67 }));

    // Every mode is crossed with pads of every kind, none of them down. The release must leave the
    // mode, the transport, track 0's steps and the output as they were.
    const int modes[] { MainMode, CommandMode, ScaleMode, PropertyMode, SnapshotMode };
    const std::uint8_t pads[] { 3, 40, 56, 63, firstTopRowPad, playPad, shiftPad, loopPad, modePad, firstFuncPad };
    for (const int m : modes)
        for (const auto pad : pads)
        {
            // Each case enters its mode from Main mode, so whatever the last case left is gone
            // first.
            setMode (MainMode);
            setMode (m);
            const int playingBefore = playing.load();
            StepRecord before[numSteps];
            std::copy (std::begin (steps[0]), std::end (steps[0]), before);
            // Cleared so that any LED or note message the release sends shows up in recorder.sent.
            recorder.clear();
            release (pad);
            EXPECT_EQ (mode, m) << "mode " << m << " pad " << int (pad);
            EXPECT_EQ (playing.load(), playingBefore) << "mode " << m << " pad " << int (pad);
            EXPECT_EQ (std::memcmp (before, steps[0], sizeof (before)), 0) << "mode " << m << " pad " << int (pad);
            EXPECT_TRUE (recorder.sent.empty()) << "mode " << m << " pad " << int (pad);
        }
}
// A step held in the Step category (with no item, or an item that selects)
// ends its selection and its preview when a per-step status item is chosen,
// and its later release leaves nothing behind.
TEST_F (ModePadsTest, AHeldStepEndsWhenAStatusItemIsChosen)
{
    const std::uint8_t selectingItems[] { 255, 45, 53, 60 }; // none, note number, velocity, gate time
    const std::uint8_t statusItems[] { 44, 46, 54 };        // swing response, skip, mute/tie
    enterPropertyMode();
    for (const auto held : selectingItems)
        for (const auto chosen : statusItems)
        {
            const auto trace = "held with item " + std::to_string (held) + ", chose " + std::to_string (chosen);
            setNotes (4, { 60, 64 });
            tap (stepCategory);
            // stepItem is set directly after the Step category tap, so the step goes down under
            // the item being tested.
            stepItem = held;
            recorder.clear();
            // A press in the Step category holds step 4 and previews its two notes, which the
            // status item choice must then end.
            press (4);
            ASSERT_EQ (editState, StepsHeld) << trace;
            ASSERT_FALSE (sentNotes().empty()) << trace << ": the step is previewed";
            tap (chosen);
            release (4);
            EXPECT_EQ (editState, Idle) << trace;
            EXPECT_EQ (selectionAnchor, 255) << trace;
            EXPECT_EQ (previewStep, none) << trace;
            // Only the last message of each note counts: a velocity of 0 there means the note was
            // ended, and anything else means it still sounds.
            std::map<int, int> lastVelocity;
            for (const auto& m : sentNotes())
                lastVelocity[m.note] = m.velocity;
            for (const auto& [note, velocity] : lastVelocity)
                EXPECT_EQ (velocity, 0) << trace << ": note " << note << " sounds on";
            // If the late release had toggled the step, its status would no longer be On.
            EXPECT_EQ (getStepStatus (0, 4), StepStatus::On) << trace << ": the release toggled nothing";
            stepItem = 255;
        }
}
// A key's release takes back the pitch class its press counted, even when an
// octave shift or the temporary layout gave the key another one meanwhile.
TEST_F (ModePadsTest, ScaleModeKeysCountTheirPitchClassUntilReleasedWhateverTheLayoutDid)
{
    struct Case { const char* what; int scaleType; std::uint8_t layoutPad; };
    const Case cases[] {
        { "octave up in a five-note scale", 4, 39 },
        { "octave down in a five-note scale", 4, 63 },
        { "temporary chromatic layout", 1, 47 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setScale (c.scaleType);
        enterScaleMode();
        ASSERT_EQ (mode, ScaleMode);
        // Both keys count their pitch class when pressed. The layout pad named by the case then
        // gives them other pitch classes before they are released.
        press (58);
        press (50);
        press (c.layoutPad);
        release (58);
        release (50);
        release (c.layoutPad);
        // Every count is back at zero only if each release took back the class its own press
        // counted, not the one the new layout gives.
        for (int pc = 0; pc < 12; ++pc)
            EXPECT_EQ (scaleModeState.keysSounding[pc], 0) << "pitch class " << pc;
        // Leave Scale mode and go back to scale type 1, so the next case starts from the same
        // scale.
        tap (modePad);
        setScale (1);
    }
}
} // namespace
