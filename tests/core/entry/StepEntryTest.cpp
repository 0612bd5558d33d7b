/*
 * Tests step entry by feeding pad presses and releases through PadFixture, then checking the
 * selection, edit state, step notes and statuses, flash colours and the notes sent. The order of
 * events decides the outcome. A step pad held first makes key pads edit that step, while keys held
 * first make a tapped step pad record them. Table-driven tests call SetUp again at the top of each
 * case, so the pads, notes and options of one case start from a fresh fixture. Sent notes are
 * compared as channel, pitch and velocity, and each sounded pitch is later matched by the same
 * pitch with velocity 0.
 */
#include "PadFixture.h"

#include "controller/leds/LedFeedback.h"
#include "controller/leds/LedPieces.h"
#include "engine/OutputRouting.h"

#include <string>

namespace
{
class StepEntryTest : public PadFixture
{
};

constexpr std::uint8_t keyPad60 = 48; // key 7, the first key of the second row
constexpr std::uint8_t keyPad62 = 49;
constexpr std::uint8_t keyPad64 = 50;
constexpr std::uint8_t keyPad67 = 52;

// One scripted pad event, replayed through padEvent with 255 as the second argument: down gives
// Press, otherwise Release.
struct PadAction
{
    std::uint8_t pad;
    bool down;
};

// Every case ends with all pads up, so the edit state is Idle and the range flag 0. A lone tap
// leaves anchor and end at 255, while two overlapping pads keep the range whichever pad is
// released first. For example, 9 then 2 gives anchor 9 and end 2, a range that wraps past the last
// step. Pressing the second pad again drops the range.
TEST_F (StepEntryTest, StepPadsSelectWhileHeldAndKeepRangesMadeWithTwoPads)
{
    struct Case
    {
        const char* what;
        std::vector<PadAction> actions;
        int anchor, end;
    };
    const Case cases[] {
        { "tap", { { 5, true }, { 5, false } }, 255, 255 },
        { "range, second pad released first", { { 4, true }, { 7, true }, { 7, false }, { 4, false } }, 4, 7 },
        { "range, first pad released first", { { 4, true }, { 7, true }, { 4, false }, { 7, false } }, 4, 7 },
        { "range wrapping past the end", { { 9, true }, { 2, true }, { 2, false }, { 9, false } }, 9, 2 },
        { "second pad pressed again takes the range back",
          { { 4, true }, { 7, true }, { 7, false }, { 7, true }, { 7, false }, { 4, false } }, 255, 255 },
    };
    for (const auto& c : cases)
    {
        // Resets the fixture between cases, because the loop runs inside a single test.
        SetUp();
        for (const auto& a : c.actions)
            padEvent (a.pad, 255, a.down ? Press : Release);
        EXPECT_EQ (selectionAnchor, c.anchor) << c.what;
        EXPECT_EQ (selectionEnd, c.end) << c.what;
        EXPECT_EQ (editState, Idle) << c.what;
        EXPECT_EQ (rangeFlag, 0) << c.what;
    }
}

// While step 4 is held it is both the target and a one-step selection. The range flag reads 2
// while the second pad is down and 3 once it is released, and the edit state stays StepsHeld for
// as long as step 4 is held.
TEST_F (StepEntryTest, HeldStepIsSelectedAndMarksARangeWhileTheSecondPadIsDown)
{
    press (4);
    EXPECT_EQ (editState, StepsHeld);
    EXPECT_EQ (targetStep, 4);
    EXPECT_EQ (selectionAnchor, 4);
    EXPECT_EQ (selectionEnd, 4);
    press (7);
    EXPECT_EQ (rangeFlag, 2);
    release (7);
    EXPECT_EQ (rangeFlag, 3);
    EXPECT_EQ (editState, StepsHeld);
}

TEST_F (StepEntryTest, HeldStepPreviewsItsNotesUnlessPlaybackRunsWithoutTheOption)
{
    struct Case
    {
        int isPlaying, option;
        bool sounds;
    };
    // The preview stays silent only when playback runs and stepPreviewOnPlayback is off.
    const Case cases[] { { 0, 0, true }, { 1, 0, false }, { 1, 1, true } };
    for (const auto& c : cases)
    {
        SetUp();
        setNotes (5, { 60, 64 });
        // Velocity level 3 on step 5 makes the preview sound at 127, not the 95 seen in the other
        // tests.
        setVelocityLevel (0, 5, 3);
        playing = c.isPlaying;
        stepPreviewOnPlayback = c.option;
        tap (5);
        const std::vector<NoteMessage> expected = c.sounds
            ? std::vector<NoteMessage> { { 0, 60, 127 }, { 0, 64, 127 }, { 0, 60, 0 }, { 0, 64, 0 } }
            : std::vector<NoteMessage> {};
        EXPECT_EQ (sentNotes(), expected) << "playing " << c.isPlaying << " option " << c.option;
        // Sets the option back so it does not stay on after the last case.
        stepPreviewOnPlayback = 0;
    }
}

// The step is pressed while pitch 61 is fitted up to 62. Scale fitting is then turned off and the
// notes are replaced with 65, yet the release still ends 62, the pitch that actually sounded.
TEST_F (StepEntryTest, PreviewNoteOffGoesToThePitchThatSoundedWhateverChangedMeanwhile)
{
    setNotes (5, { 61 });
    fitToScaleDir = 2; // 61 sounds as 62 in C major
    press (5);
    fitToScaleDir = 0;
    setNotes (5, { 65 });
    release (5);
    EXPECT_EQ (sentNotes(), (std::vector<NoteMessage> { { 0, 62, 95 }, { 0, 62, 0 } }));
}

// With one note per step, a key replaces the note of an empty or single-note step but is added to
// a chord. In the first case, 60 then 64 leaves only 64, while 60 on a step holding 72 and 76
// gives 60, 72, 76. With chords allowed, keys accumulate in pitch order, and a key for a note
// already present removes it. Releasing the step after a note was entered clears the selection.
TEST_F (StepEntryTest, KeysOnAHeldStepReplaceOrAddNotesByTheOneNoteRule)
{
    struct Case
    {
        const char* what;
        int oneNote;
        std::initializer_list<int> before;
        std::vector<std::uint8_t> keys;
        std::vector<int> after;
    };
    const Case cases[] {
        { "one note per step, empty step", 1, {}, { keyPad60, keyPad64 }, { 64 } },
        { "one note per step, one note", 1, { 72 }, { keyPad62 }, { 62 } },
        { "one note per step, a chord", 1, { 72, 76 }, { keyPad60 }, { 60, 72, 76 } },
        { "chords allowed, empty step", 0, {}, { keyPad64, keyPad60 }, { 60, 64 } },
        { "a present note is removed", 0, { 60, 64, 67 }, { keyPad64 }, { 60, 67 } },
    };
    for (const auto& c : cases)
    {
        SetUp();
        oneNotePerStep = c.oneNote;
        setNotes (3, c.before);
        press (3);
        for (const auto pad : c.keys)
            tap (pad);
        release (3);
        EXPECT_EQ (notesOf (3), c.after) << c.what;
        EXPECT_EQ (selectionAnchor, none) << c.what;
        EXPECT_EQ (editState, Idle) << c.what;
    }
    // Leaves the rule at chords allowed for the tests that follow.
    oneNotePerStep = 0;
}

// On a muted step, the key for a note it already holds lifts the mute and keeps the note, so the
// step reads On. On a skipped step the key is refused: its pad flashes amber, and both the notes
// and the Skip flag stay as they were.
TEST_F (StepEntryTest, KeyOnAMutedOrSkippedStepClearsTheMuteOrIsRefusedWithAnAmberFlash)
{
    setNotes (2, { 60 });
    steps[0][2].MuteTie = muteTieMute;
    press (2);
    tap (keyPad60);
    release (2);
    EXPECT_EQ (notesOf (2), (std::vector<int> { 60 }));
    EXPECT_EQ (getStepStatus (0, 2), StepStatus::On);

    setNotes (6, { 64 });
    steps[0][6].Skip = 1;
    press (6);
    press (keyPad60);
    blinkPass();
    EXPECT_EQ (flashColour[keyPad60], Amber);
    release (keyPad60);
    release (6);
    EXPECT_EQ (notesOf (6), (std::vector<int> { 64 }));
    EXPECT_EQ (steps[0][6].Skip, 1);
}

// The note goes only on the range's first step, 4. Steps 5 to 8 become ties, except step 6, which
// keeps its Skip status.
TEST_F (StepEntryTest, NoteOnTheFirstStepOfARangeTiesTheRestButNotSkippedSteps)
{
    steps[0][6].Skip = 1;
    press (4);
    press (8);
    tap (keyPad62);
    release (8);
    release (4);
    EXPECT_EQ (notesOf (4), (std::vector<int> { 62 }));
    const StepStatus expected[] { StepStatus::Tie, StepStatus::Skip, StepStatus::Tie, StepStatus::Tie };
    for (std::uint8_t s = 5; s <= 8; ++s)
        EXPECT_EQ (getStepStatus (0, s), expected[s - 5]) << "step " << int (s);
    EXPECT_EQ (selectionAnchor, none); // a note was entered: the range is let go
}

// Keys held before a step pad put the edit state in KeysHeld, and the pad pad 255 event counts as
// a key sounding 64. Pressing step 3 then stores all three pitches in sorted order, even though
// they were pressed as 60, 67, 64. The recording ends the sounding keys at once, so the later key
// releases send nothing more, and releasing the step plays its preview.
TEST_F (StepEntryTest, StepTappedWhileKeysSoundRecordsTheChordAndSilencesTheKeys)
{
    press (keyPad60);
    press (keyPad67);
    padEvent (255, 64, Press); // an external key
    EXPECT_EQ (editState, KeysHeld);
    press (3);
    EXPECT_EQ (notesOf (3), (std::vector<int> { 60, 64, 67 }));
    EXPECT_EQ (recordingStep, 3);
    release (3);
    release (keyPad60);
    release (keyPad67);
    padEvent (255, 64, Release);

    EXPECT_EQ (sentNotes(), (std::vector<NoteMessage> {
                                { 0, 60, 95 }, { 0, 67, 95 }, { 0, 64, 95 },                 // keys
                                { 0, 60, 0 }, { 0, 67, 0 }, { 0, 64, 0 },                    // silenced by the recording
                                { 0, 60, 95 }, { 0, 64, 95 }, { 0, 67, 95 },                 // preview of the step
                                { 0, 60, 0 }, { 0, 64, 0 }, { 0, 67, 0 } }));
    EXPECT_EQ (editState, Idle);
    EXPECT_EQ (recordingStep, none);
}

// Here the flash lands on the step pad in green, where a key refused on a held skipped step
// flashes amber. Only the held key's own note-on and note-off are sent.
TEST_F (StepEntryTest, RecordingOntoASkippedStepIsRefusedWithAGreenFlash)
{
    steps[0][3].Skip = 1;
    press (keyPad60);
    press (3);
    blinkPass();
    EXPECT_EQ (flashColour[3], Green);
    EXPECT_EQ (notesOf (3), std::vector<int> {});
    release (3);
    release (keyPad60);
    EXPECT_EQ (sentNotes(), (std::vector<NoteMessage> { { 0, 60, 95 }, { 0, 60, 0 } }));
}

// Once the keys are let go while step 3 is still down, the step behaves as an ordinary held step
// until its own release.
TEST_F (StepEntryTest, KeysReleasedBeforeTheRecordedStepLeaveItHeld)
{
    press (keyPad60);
    press (3);
    release (keyPad60);
    EXPECT_EQ (editState, StepsHeld);
    EXPECT_EQ (selectionAnchor, 3);
    release (3);
    EXPECT_EQ (editState, Idle);
    EXPECT_EQ (selectionAnchor, none);
}

// Pad 39 raises key 7 an octave per press from 60 and stops at 96, where octaveUpActive drops to
// 0. Pad 63 lowers it to 12 and then stops in the same way. Key pad 48 is held throughout, to show
// that a shift does not re-pitch a sounding key.
TEST_F (StepEntryTest, LayoutShiftsStopAtTheLowestAndHighestFullRow)
{
    struct Case
    {
        std::uint8_t shiftPad;
        std::vector<int> key7AfterEachPress;
        std::vector<int> active;
    };
    const Case cases[] {
        { 39, { 72, 84, 96, 96 }, { 1, 1, 1, 0 } },
        { 63, { 48, 36, 24, 12, 12 }, { 1, 1, 1, 1, 0 } },
    };
    for (const auto& c : cases)
    {
        SetUp();
        press (keyPad60);
        for (std::size_t i = 0; i < c.key7AfterEachPress.size(); ++i)
        {
            press (c.shiftPad);
            EXPECT_EQ (keyNote[0][7], c.key7AfterEachPress[i]) << "pad " << int (c.shiftPad) << " press " << i;
            EXPECT_EQ (c.shiftPad == 39 ? octaveUpActive : octaveDownActive, c.active[i]);
            release (c.shiftPad);
        }
        release (keyPad60);
        // The held key stops the note it started, not the note now under it.
        EXPECT_EQ (sentNotes(), (std::vector<NoteMessage> { { 0, 60, 95 }, { 0, 60, 0 } }));
    }
}

// In D major pentatonic key 7 sounds the root 62, and keys count up through the scale. Key 0 lies
// seven scale notes lower, at 45. noteKey maps a pitch back to its key, so 66 maps to key 9, while
// 63, outside the scale, has no key.
TEST_F (StepEntryTest, KeyLayoutFollowsTheScaleAndRoot)
{
    scale = 4; // major pentatonic
    root = 2;  // D: D E F# A B
    buildKeyLayout (3, 0);
    EXPECT_EQ (std::vector<int> (keyNote[0] + 7, keyNote[0] + 14), (std::vector<int> { 62, 64, 66, 69, 71, 74, 76 }));
    EXPECT_EQ (keyNote[0][0], 45); // seven scale notes below key 7
    EXPECT_EQ (keyPitchClass[0][8], 2);
    EXPECT_EQ (noteKey[0][66], 9);
    EXPECT_EQ (noteKey[0][63], none);
    EXPECT_FALSE (buildKeyLayout (0, 0)); // rebuilding around the same base changes nothing
}

// Pad 47 replays lastNote, here the out-of-scale 61 from an external key, and behaves as a held
// key, so a step tapped meanwhile records 61.
TEST_F (StepEntryTest, AuditionPadSoundsTheLastOutOfScaleNoteAndAStepRecordsIt)
{
    padEvent (255, 61, Press);
    padEvent (255, 61, Release);
    EXPECT_EQ (lastNote.load(), 61);
    press (47);
    EXPECT_EQ (editState, KeysHeld);
    press (2);
    release (2);
    release (47);
    EXPECT_EQ (notesOf (2), (std::vector<int> { 61 }));
    EXPECT_EQ (editState, Idle);
    EXPECT_EQ (sentNotes(), (std::vector<NoteMessage> {
                                { 0, 61, 95 }, { 0, 61, 0 },   // external key
                                { 0, 61, 95 }, { 0, 61, 0 },   // audition, silenced by the recording
                                { 0, 61, 95 }, { 0, 61, 0 } })); // preview
}

// Pad 47 with key 8 held switches to a chromatic layout that keeps 62 on key 8: key 9 becomes 63
// and key 0 becomes 62 - 8 = 54. The temporary layout outlasts both releases and ends only on a
// track change (pad 65), when key 9 returns to 64.
TEST_F (StepEntryTest, TemporaryLayoutIsChromaticAroundTheHeldKeyUntilTheTrackChanges)
{
    press (keyPad62); // key 8
    press (47);
    EXPECT_EQ (temporaryLayout, 1);
    EXPECT_EQ (keyNote[0][8], 62);
    EXPECT_EQ (keyNote[0][9], 63);
    EXPECT_EQ (keyNote[0][0], 54);
    release (47);
    release (keyPad62);
    press (65); // track 2
    release (65);
    EXPECT_EQ (temporaryLayout, 0);
    EXPECT_EQ (keyNote[0][9], 64);
}

// A tap on pad 55 moves each selected step one way: Off becomes Tie, On becomes Mute, Mute becomes
// On and Tie becomes Off, while Skip is left alone. A hold on pad 55 instead sets every step that
// is not skipped to Tie.
TEST_F (StepEntryTest, MuteTiePadTogglesEveryStepOfTheSelection)
{
    // Steps 0..5: OFF, ON, MUTE, TIE, SKIP, ON with notes.
    for (std::uint8_t s : { 1, 2, 5 })
        setNotes (s, { 60 });
    steps[0][2].MuteTie = muteTieMute;
    steps[0][3].MuteTie = muteTieTie;
    steps[0][4].Skip = 1;
    press (0);
    press (5);
    release (5);
    tap (55);
    const StepStatus expected[] { StepStatus::Tie, StepStatus::Mute, StepStatus::On, StepStatus::Off, StepStatus::Skip, StepStatus::Mute };
    for (std::uint8_t s = 0; s < 6; ++s)
        EXPECT_EQ (getStepStatus (0, s), expected[s]) << "step " << int (s);

    padEvent (55, 255, Hold);
    for (std::uint8_t s = 0; s < 6; ++s)
        EXPECT_EQ (getStepStatus (0, s), s == 4 ? StepStatus::Skip : StepStatus::Tie) << "step " << int (s);
    release (0);
}

TEST_F (StepEntryTest, ShiftTurnsAnOnStepIntoATieInsteadOfAMute)
{
    setNotes (1, { 60 });
    press (1);
    // Because Shift arms entry, pad 55 turns the On step into Tie rather than Mute.
    press (73); // Shift with a held step arms step-note entry
    tap (55);
    release (73);
    release (1);
    EXPECT_EQ (getStepStatus (0, 1), StepStatus::Tie);
}

// Each use of pad 76, mapped to action 5, enters the tapped key on targetStep and then advances
// it. Starting at 30, the three keys land on 30, 31 and 0.
TEST_F (StepEntryTest, AltStepPadProceedEntersOneNotePerUseIntoConsecutiveSteps)
{
    funcPadAction[0] = 5; // "Alt. Step Pad (Proceed)"
    targetStep = 30;
    for (const auto key : { keyPad60, keyPad62, keyPad64 })
    {
        press (76);
        tap (key);
        release (76);
    }
    EXPECT_EQ (notesOf (30), (std::vector<int> { 60 }));
    EXPECT_EQ (notesOf (31), (std::vector<int> { 62 }));
    EXPECT_EQ (notesOf (0), (std::vector<int> { 64 })); // the play range wraps to its first step
    EXPECT_EQ (selectionAnchor, none);
}
// A hold ended by Shift, Play or pad 39 leaves nothing of itself behind: a
// note entered while entry was armed does not make the next two-pad range
// vanish on its release, and the range flag does not outlive the hold.
TEST_F (StepEntryTest, AHoldEndedOtherwiseThanByItsReleaseLeavesNoStaleFlags)
{
    // Each ending pad is tapped after a note was entered with entry armed. Afterwards a fresh
    // two-pad range from 8 to 11 must survive its own release.
    for (const std::uint8_t ending : { shiftPad, playPad, funcShiftPad })
    {
        SCOPED_TRACE ("ended with pad " + std::to_string (ending));
        SetUp();
        press (2);
        tap (shiftPad);
        ASSERT_EQ (entryArmed, 1);
        release (2);
        tap (keyPad60);
        ASSERT_EQ (notesOf (2), std::vector<int> ({ 60 }));
        tap (ending);
        ASSERT_EQ (editState, Idle);
        // Stops playback if the ending pad started it, so the range below is made while stopped.
        if (playing.load() != 0)
            togglePlay();

        press (8);
        press (11);
        release (11);
        release (8);
        EXPECT_EQ (selectionAnchor, 8);
        EXPECT_EQ (selectionEnd, 11);
    }

    // Pad 39 deselects a range held with both pads down, or after the second
    // was let go.
    struct Case { const char* what; std::vector<PadAction> beforeDeselect; };
    const Case cases[] {
        { "second pad down", { { 4, true }, { 7, true } } },
        { "second pad let go", { { 4, true }, { 7, true }, { 7, false } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SetUp();
        for (const auto& a : c.beforeDeselect)
            padEvent (a.pad, 255, a.down ? Press : Release);
        // Pad 39 deselects at once. The later releases of 4 and 7 must not bring the range back,
        // and a single held step afterwards must show a range flag of 0.
        press (funcShiftPad);
        EXPECT_EQ (editState, Idle);
        EXPECT_EQ (rangeFlag, 0) << "the key pads would go on showing the range length";
        release (funcShiftPad);
        release (4);
        release (7);
        press (10);
        EXPECT_EQ (rangeFlag, 0) << "a single held step would show a range length";
        release (10);
    }
}
} // namespace
