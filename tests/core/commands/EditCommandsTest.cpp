/*
 * Tests the command mode edits on track 0: copy, paste and its filter, ripple insert and remove,
 * transpose, rotation, reverse, undo and redo, and the clipboard pad gestures. Most cases first
 * mark every step with its own index as its only note. After a command, the markers show where
 * each step went, and -1 marks an emptied step. Some tests call the command functions directly
 * with a selection set by hand. Others drive pads through press, release and tap, which also
 * covers command selection, execution flags and undoState.
 */
#include "PadFixture.h"

#include "controller/input/Snapshots.h"
#include "controller/leds/LedFeedback.h"

#include <cstring>
#include <string>

namespace
{
class EditCommandsTest : public PadFixture
{
protected:
    // Every step of track 1 carries its own index as its only note.
    static void markSteps()
    {
        // numSteps reaches past the 32 steps of one block, which lets the ripple test check that
        // step 32 stays untouched.
        for (std::uint8_t s = 0; s < numSteps; ++s)
            setNotes (s, { s });
    }

    // Returns -1 when the first note is none, so an emptied step is never confused with step 0's
    // marker 0.
    static int marker (std::uint8_t step) { return steps[0][step].Note[0] == none ? -1 : steps[0][step].Note[0]; }

    static std::vector<int> markers (std::uint8_t first, int count)
    {
        std::vector<int> out;
        for (int i = 0; i < count; ++i)
            out.push_back (marker (static_cast<std::uint8_t> (first + i)));
        return out;
    }

    // Sets the selection directly, without pad gestures. An end before the anchor wraps past step
    // 31.
    static void select (std::uint8_t anchor, std::uint8_t end)
    {
        selectionAnchor = anchor;
        selectionEnd = end;
    }

    // Compares raw bytes with makeDefaultStep for the same index, so every field, not only the
    // notes, must be back at its default.
    static bool isDefault (std::uint8_t step)
    {
        const StepRecord fresh = makeDefaultStep (step);
        return std::equal (reinterpret_cast<const std::uint8_t*> (&fresh), reinterpret_cast<const std::uint8_t*> (&fresh) + sizeof (StepRecord),
                           reinterpret_cast<const std::uint8_t*> (&steps[0][step]));
    }
};

TEST_F (EditCommandsTest, CopyOfAWrappingSelectionTakesTheStepsInWalkOrder)
{
    markSteps();
    select (30, 1);
    // The selection 30 to 1 wraps, so clipboard 2 receives four steps in walk order. A successful
    // copy clears the selection, which is why a second copy returns 0.
    EXPECT_EQ (copySelection (2, false), 1);
    EXPECT_EQ (clipCount[2], 4);
    std::vector<int> copied;
    for (int i = 0; i < clipCount[2]; ++i)
        copied.push_back (clipboard[2][i].Note[0]);
    EXPECT_EQ (copied, (std::vector<int> { 30, 31, 0, 1 }));
    EXPECT_EQ (selectionAnchor, none);

    EXPECT_EQ (copySelection (2, false), 0); // nothing selected any more
}

TEST_F (EditCommandsTest, PasteRepeatsTheClipboardOverTheSelection)
{
    markSteps();
    select (0, 2);
    copySelection (0, false);
    select (10, 16);
    EXPECT_EQ (pasteIntoSelection(), 1);
    // Three copied steps repeat across the seven selected steps 10 to 16, with the last repeat cut
    // after one step. Step 17 lies outside the selection and keeps its marker.
    EXPECT_EQ (markers (10, 8), (std::vector<int> { 0, 1, 2, 0, 1, 2, 0, 17 }));
}

TEST_F (EditCommandsTest, PasteFilterKeepsTheTargetItemsWhoseBitIsSet)
{
    // Probability follows the velocity bit, ratchet the gate time bit.
    StepRecord source { { 40, 43, 47, 255, 255, 255 }, 127, 3, 2, 0, 0, 1, muteTieMute, 0, 25, 3 };
    const StepRecord target = makeDefaultStep (6);
    struct Case
    {
        const char* what;
        int filterOn;
        std::uint8_t index;
        StepRecord expected;
        std::uint8_t indexAfter;
    };
    // With the filter on, index 2 takes only the source's notes and keeps the rest from the
    // target. Filter off expects the same record as index 0 and leaves pasteFilterIndex at 0, even
    // though 2 was chosen.
    const Case cases[] {
        { "filter 3 (126): only the notes", 1, 2, { { 40, 43, 47, 255, 255, 255 }, 95, 1, 1, 1, 1, 3, 0, 0, 100, 1 }, 2 },
        { "filter 1 (64): all but the swing response", 1, 0, { { 40, 43, 47, 255, 255, 255 }, 127, 3, 2, 1, 1, 1, muteTieMute, 0, 25, 3 }, 0 },
        { "filter off: filter 1 whatever was chosen", 0, 2, { { 40, 43, 47, 255, 255, 255 }, 127, 3, 2, 1, 1, 1, muteTieMute, 0, 25, 3 }, 0 },
    };
    for (const auto& c : cases)
    {
        SetUp();
        clipboard[0][0] = source;
        clipCount[0] = 1;
        steps[0][6] = target;
        pasteFilterOn = c.filterOn;
        pasteFilterIndex = c.index;
        select (6, 6);
        pasteIntoSelection();
        EXPECT_EQ (0, std::memcmp (&steps[0][6], &c.expected, sizeof (StepRecord))) << c.what;
        EXPECT_EQ (pasteFilterIndex, c.indexAfter) << c.what;
    }
    // Set back after the loop so the last case's filter does not carry into later tests.
    pasteFilterOn = 0;
}

// Every step carries a probability and a ratchet that follow from its marker
// note; a command that moves, copies or empties steps must keep the pair with
// the note, and undo must bring both back.
TEST_F (EditCommandsTest, EveryCommandCarriesProbabilityAndRatchetWithItsStepAndUndoRestoresThem)
{
    // Derives the pair from the marker: probabilityLevels[marker % 4] and ratchetLevels[(marker /
    // 4 + 1) % 4]. For marker 9 that gives levels 1 and 3, so a moved step can be recognised by
    // its pair.
    auto markExtras = [] (StepRecord& rec, int marker)
    {
        rec.Probability = probabilityLevels[static_cast<std::size_t> (marker % 4)];
        rec.Ratchet = ratchetLevels[static_cast<std::size_t> ((marker / 4 + 1) % 4)];
    };
    // A step holds the pair of its marker, or the defaults once it is empty.
    auto carried = [&markExtras] (std::uint8_t step)
    {
        // A marked step must hold its marker's pair wherever it moved, and an emptied step must
        // hold the defaults of its own index.
        StepRecord expected = makeDefaultStep (step);
        if (marker (step) >= 0)
            markExtras (expected, marker (step));
        return steps[0][step].Probability == expected.Probability && steps[0][step].Ratchet == expected.Ratchet;
    };
    struct Case
    {
        const char* name;
        std::uint8_t commandPad;
        std::uint8_t runPad; // the execute pad, or up/down
        std::uint8_t first, last;
    };
    const Case cases[] {
        { "Paste", 46, executePad, 10, 13 },
        { "Ripple Paste", 45, executePad, 10, 11 },
        { "Cut", 55, executePad, 4, 6 },
        { "Delete", 63, executePad, 4, 6 },
        { "Ripple Cut", 54, executePad, 4, 6 },
        { "Ripple Delete", 62, executePad, 4, 6 },
        { "Ripple Insert", 61, executePad, 4, 6 },
        { "Reverse", reversePad, executePad, 3, 9 },
        { "Rotation up", rotationPad, upPad, 30, 2 },
        { "Rotation down", rotationPad, downPad, 30, 2 },
    };
    for (const auto& c : cases)
    {
        SetUp();
        markSteps();
        for (std::uint8_t s = 0; s < numSteps; ++s)
            markExtras (steps[0][s], s);
        // Clipboard 0 is filled with steps 20 and 21 before command mode is entered, so the paste
        // cases have something to paste.
        select (20, 21);
        copySelection (0, false);
        setMode (CommandMode);
        // Pad selection: hold the first pad, press the last, then release both in reverse order.
        press (c.first);
        press (c.last);
        release (c.last);
        release (c.first);
        tap (c.commandPad);
        tap (c.runPad);
        // ASSERT ends the test body if a command recorded no undo, since the undo checks after it
        // would then mean nothing.
        ASSERT_EQ (undoState, 1) << c.name;

        std::vector<int> identity;
        for (std::uint8_t s = 0; s < 32; ++s)
        {
            identity.push_back (s);
            EXPECT_TRUE (carried (s)) << c.name << ": step " << int (s);
        }
        // Catches a command that did nothing, which would pass the carried checks trivially.
        EXPECT_NE (markers (0, 32), identity) << c.name << " changed nothing";

        if (c.runPad != executePad)
            tap (c.commandPad); // a rotation ends when its command is deselected
        // Undo moves undoState from 1 to 2. Every marker and every pair must be back at its index.
        tap (undoPad);
        ASSERT_EQ (undoState, 2) << c.name;
        EXPECT_EQ (markers (0, 32), identity) << c.name;
        for (std::uint8_t s = 0; s < 32; ++s)
            EXPECT_TRUE (carried (s)) << c.name << " undone: step " << int (s);
    }

    // A snapshot slot brings the pair back as well.
    SetUp();
    for (std::uint8_t s = 0; s < numSteps; ++s)
        markExtras (steps[0][s], s);
    // The steps are wiped after snapshot mode is entered. Pressing the first slot must bring back
    // each step's marked ratchet.
    enterSnapshotMode();
    for (auto& rec : steps[0])
        rec = makeDefaultStep (0);
    snapshotPadEvent (firstSnapshotSlotPad, Press);
    for (std::uint8_t s = 0; s < 32; ++s)
        EXPECT_EQ (steps[0][s].Ratchet, ratchetLevels[static_cast<std::size_t> ((s / 4 + 1) % 4)]) << "snapshot: step " << int (s);
    setMode (MainMode);
}

TEST_F (EditCommandsTest, RippleCommandsShiftTheRestOfTheTrack)
{
    struct Case
    {
        const char* what;
        int (*run)();
        std::vector<int> steps3To8;
        std::vector<int> lastThree;
    };
    // Removing steps 4 to 6 pulls step 7 up to 4 and empties steps 29 to 31. Inserting shifts step
    // 4 onward by three, and Ripple Paste fills the gap with the two-step clipboard repeated as
    // 20, 21, 20.
    const Case cases[] {
        { "Ripple Delete", [] { return rippleRemove (false); }, { 3, 7, 8, 9, 10, 11 }, { -1, -1, -1 } },
        { "Ripple Cut", [] { return rippleRemove (true); }, { 3, 7, 8, 9, 10, 11 }, { -1, -1, -1 } },
        { "Ripple Insert", [] { return rippleInsert (false); }, { 3, -1, -1, -1, 4, 5 }, { 26, 27, 28 } },
        { "Ripple Paste", [] { return rippleInsert (true); }, { 3, 20, 21, 20, 4, 5 }, { 26, 27, 28 } },
    };
    for (const auto& c : cases)
    {
        SetUp();
        markSteps();
        select (20, 21);
        copySelection (0, false);
        select (4, 6);
        EXPECT_EQ (c.run(), 1) << c.what;
        EXPECT_EQ (markers (3, 6), c.steps3To8) << c.what;
        EXPECT_EQ (markers (29, 3), c.lastThree) << c.what;
        EXPECT_EQ (marker (32), 32) << c.what << ": steps past the used blocks stay";
    }
    EXPECT_EQ (clipCount[0], 2); // Ripple Paste leaves the clipboard alone

    SetUp();
    markSteps();
    select (4, 6);
    // Ripple Cut places the three removed steps in clipboard 0 and leaves step 31 fully default.
    rippleRemove (true);
    EXPECT_EQ (clipCount[0], 3);
    EXPECT_TRUE (isDefault (31));
}

TEST_F (EditCommandsTest, RippleCommandsRefuseAWrappingSelection)
{
    // Each ripple command must refuse the wrapping selection 30 to 1: it returns 0, changes no
    // marker and keeps the anchor.
    int (*const commands[]) () { [] { return rippleRemove (false); }, [] { return rippleRemove (true); },
                                 [] { return rippleInsert (false); }, [] { return rippleInsert (true); } };
    for (const auto run : commands)
    {
        SetUp();
        markSteps();
        // A non-empty clipboard makes Ripple Paste's refusal come from the wrap alone.
        clipCount[0] = 1;
        select (30, 1);
        EXPECT_EQ (run(), 0);
        for (std::uint8_t s = 0; s < 32; ++s)
            EXPECT_EQ (marker (s), s);
        EXPECT_EQ (selectionAnchor, 30);
    }
}

TEST_F (EditCommandsTest, TransposeMovesEveryNoteOrNothing)
{
    struct Case
    {
        int semitones;
        int result;
        std::vector<int> step4, step5;
    };
    // Transpose is all or nothing: 120 + 12 or 60 - 61 would leave the note range, so no note
    // moves and transposeTotal stays 0. 120 + 1 = 121 is still accepted.
    const Case cases[] {
        { 12, 0, { 60, 64 }, { 120 } }, // 120 + 12 leaves the note range
        { -12, 1, { 48, 52 }, { 108 } },
        { 1, 1, { 61, 65 }, { 121 } },
        { -61, 0, { 60, 64 }, { 120 } },
    };
    for (const auto& c : cases)
    {
        SetUp();
        setNotes (4, { 60, 64 });
        setNotes (5, { 120 });
        select (4, 6);
        EXPECT_EQ (transposeSelection (c.semitones), c.result) << c.semitones;
        EXPECT_EQ (notesOf (4), c.step4) << c.semitones;
        EXPECT_EQ (notesOf (5), c.step5) << c.semitones;
        EXPECT_EQ (transposeTotal, c.result != 0 ? c.semitones : 0);
    }

    SetUp();
    select (4, 6);
    EXPECT_EQ (transposeSelection (1), 0); // no step holds a note
}

TEST_F (EditCommandsTest, RotationMovesEveryStepOneStepEarlierOrLater)
{
    markSteps();
    select (30, 1);
    // +1 moves each step one place earlier in the walk 30, 31, 0, 1, and the first step wraps to
    // the end. -1 restores the order exactly.
    EXPECT_EQ (rotateSelection (1), 1);
    EXPECT_EQ ((std::vector<int> { marker (30), marker (31), marker (0), marker (1) }), (std::vector<int> { 31, 0, 1, 30 }));
    EXPECT_EQ (rotateSelection (-1), 1);
    EXPECT_EQ ((std::vector<int> { marker (30), marker (31), marker (0), marker (1) }), (std::vector<int> { 30, 31, 0, 1 }));
    EXPECT_EQ (selectionAnchor, 30); // rotation keeps the selection for the next step
}

TEST_F (EditCommandsTest, ReverseKeepsTiedNotesWithTheirHeadAndRefusesTheWholeTrack)
{
    // Steps 4 to 6 form a chord with two ties, and step 7 holds 72. Reversing them moves 72 to the
    // front and keeps the chord's two ties after it as one unit.
    setNotes (4, { 60, 67 });
    steps[0][5].MuteTie = muteTieTie;
    steps[0][6].MuteTie = muteTieTie;
    setNotes (7, { 72 });
    select (4, 7);
    EXPECT_EQ (reverseSelection(), 1);
    EXPECT_EQ (notesOf (4), (std::vector<int> { 72 }));
    EXPECT_EQ (getStepStatus (0, 4), StepStatus::On);
    EXPECT_EQ (notesOf (5), (std::vector<int> { 60, 67 }));
    EXPECT_EQ (getStepStatus (0, 5), StepStatus::On);
    EXPECT_EQ (getStepStatus (0, 6), StepStatus::Tie);
    EXPECT_EQ (getStepStatus (0, 7), StepStatus::Tie);

    setNotes (0, { 50 });
    // All 32 steps, either straight or wrapping from 3 to 2, are refused and left unchanged.
    select (0, 31);
    EXPECT_EQ (reverseSelection(), 0);
    EXPECT_EQ (notesOf (0), (std::vector<int> { 50 }));
    select (3, 2); // wrapping over the whole track
    EXPECT_EQ (reverseSelection(), 0);
}

TEST_F (EditCommandsTest, UndoRestoresTheTracksOfEnteringCommandModeAndRedoTheStateBeforeTheUndo)
{
    markSteps();
    setMode (CommandMode);
    auto selectWithPads = [this] (std::uint8_t a, std::uint8_t e) {
        press (a);
        press (e);
        release (e);
        release (a);
    };
    auto execute = [this] (std::uint8_t commandPad) {
        tap (commandPad);
        press (56);
        EXPECT_EQ (executedFlag, 1);
        release (56);
    };

    selectWithPads (4, 6);
    execute (63); // Delete
    EXPECT_EQ (undoState, 1);
    selectWithPads (10, 11);
    execute (54); // Ripple Cut
    const std::vector<int> afterCommands = markers (0, 32);
    EXPECT_EQ (markers (3, 5), (std::vector<int> { 3, -1, -1, -1, 7 }));

    // Pad 32 undoes both commands at once, back to the tracks as they were when command mode was
    // entered. Pad 33 redoes to the state after both commands.
    tap (32);
    EXPECT_EQ (undoState, 2);
    for (std::uint8_t s = 0; s < 32; ++s)
        EXPECT_EQ (marker (s), s);
    tap (33);
    EXPECT_EQ (undoState, 1);
    EXPECT_EQ (markers (0, 32), afterCommands);
}

TEST_F (EditCommandsTest, CopyAloneLeavesNothingToUndo)
{
    markSteps();
    setMode (CommandMode);
    press (4);
    press (5);
    release (5);
    release (4);
    tap (47);
    press (56);
    EXPECT_EQ (executedFlag, 1);
    release (56);
    // Copy fills clipboard 0 but sets no undoState, so the undo pad changes nothing.
    EXPECT_EQ (clipCount[0], 2);
    EXPECT_EQ (undoState, 0);
    tap (32);
    EXPECT_EQ (undoState, 0);
}

TEST_F (EditCommandsTest, QuickActionRunsTheCommandOnTheReleaseOfItsPad)
{
    markSteps();
    quickAction = 1;
    setMode (CommandMode);
    press (4);
    press (5);
    release (5);
    release (4);
    // With quickAction on, pressing Delete's pad changes nothing. The release runs the command and
    // deselects it.
    press (63);
    EXPECT_EQ (marker (4), 4);
    release (63);
    EXPECT_EQ (marker (4), -1);
    EXPECT_EQ (marker (5), -1);
    EXPECT_EQ (selectedCommand, none);
    EXPECT_EQ (undoState, 1);
    quickAction = 0;
}

TEST_F (EditCommandsTest, UpAndDownPadsStepTheTranspositionAndRepeatWhileHeld)
{
    setNotes (2, { 60 });
    setMode (CommandMode);
    press (2);
    press (3);
    release (3);
    release (2);
    tap (44); // "Transpose"
    // Pressing pad 40 applies one up step and the Hold event a second, and release clears
    // upApplied, giving 60 to 62. Pad 48 then steps down to 61, a transposeTotal of 1.
    press (40);
    EXPECT_EQ (upApplied, 1);
    padEvent (40, 255, Hold);
    release (40);
    EXPECT_EQ (upApplied, 0);
    EXPECT_EQ (notesOf (2), (std::vector<int> { 62 }));
    tap (48);
    EXPECT_EQ (notesOf (2), (std::vector<int> { 61 }));
    EXPECT_EQ (transposeTotal, 1);
    EXPECT_EQ (undoState, 1);
    tap (44); // deselecting after a transposition lets go of the selection
    EXPECT_EQ (selectedCommand, none);
    EXPECT_EQ (selectionAnchor, none);
}

TEST_F (EditCommandsTest, CircleOffsetsTransposeFromTheOriginalNotes)
{
    setNotes (0, { 60 });
    setMode (CommandMode);
    press (0);
    press (1);
    release (1);
    release (0);
    tap (60); // "Transpose (Circle)"
    struct Step
    {
        std::uint8_t pad;
        int note;
    };
    // Each offset is applied to the original note 60, not to the last result: after 71, offset 4
    // upward gives 64.
    const Step presses[] {
        { 14, 63 }, // offset 3, nearest direction
        { 2, 59 },  // offset 11 is -1 in the nearest direction
        { 12, 59 }, // direction up chosen
        { 2, 71 },  // offset 11 is now +11
        { 10, 71 }, // direction down chosen ...
        { 10, 71 }, // ... and taken back: up again
        { 21, 64 }, // offset 4 upward
    };
    for (const auto& p : presses)
    {
        tap (p.pad);
        EXPECT_EQ (notesOf (0), (std::vector<int> { p.note })) << "pad " << int (p.pad);
    }
    // circleApplied keeps the last offset applied.
    EXPECT_EQ (circleApplied, 4);
    tap (60);
    EXPECT_EQ (selectedCommand, none);
    EXPECT_EQ (selectionAnchor, none);
    EXPECT_EQ (undoState, 1);
}

TEST_F (EditCommandsTest, ChosenCommandShowsItsLettersAndTheExecutePadLightsWithASelection)
{
    setMode (CommandMode);
    press (8);
    press (9);
    release (9);
    release (8);
    tap (47); // "Copy"
    renderLeds();
    const int firstRow[] { 0, 1, 1, 0, 1, 1, 0, 0 }; // .## and ##. of C and P
    for (int pad = 0; pad < 8; ++pad)
    {
        EXPECT_EQ (commandGlyph[pad], firstRow[pad]) << pad;
        EXPECT_EQ (modeFrame[CommandMode][pad], firstRow[pad] != 0 ? Red : Off) << pad;
    }
    // The chosen command pad is amber, execute pad 56 is green because steps are selected, and pad
    // 32 is red. Holding the execute pad turns it amber.
    EXPECT_EQ (modeFrame[CommandMode][47], Amber);
    EXPECT_EQ (modeFrame[CommandMode][56], Green);
    EXPECT_EQ (modeFrame[CommandMode][32], Red);
    press (56);
    renderLeds();
    EXPECT_EQ (modeFrame[CommandMode][56], Amber);
    release (56);
}

TEST_F (EditCommandsTest, DoubleTapOfAClipboardPadMovesTheCopiedStepsASlowTapOnlyArmsThePaste)
{
    struct Case
    {
        double secondTapAfter;
        bool moved;
    };
    // A second tap 0.3 after the first moves the copied steps, emptying steps 4 and 5. At 0.8 the
    // second tap only arms the paste.
    const Case cases[] { { 0.3, true }, { 0.8, false } };
    for (const auto& c : cases)
    {
        SetUp();
        markSteps();
        funcPadAction[0] = 1; // "Clipboard 1"
        press (4);
        press (5);
        release (5);
        release (4);
        recorder.now = 10.0;
        // With funcPadAction[0] set to 1, tapping pad 76 copies the two selected steps into
        // clipboard 0 and clears the selection.
        tap (76);
        EXPECT_EQ (clipCount[0], 2);
        EXPECT_EQ (selectionAnchor, none);
        recorder.now = 10.0 + c.secondTapAfter;
        press (76);
        EXPECT_EQ (pasteArmed, 1);
        release (76);
        EXPECT_EQ (marker (4), c.moved ? -1 : 4) << c.secondTapAfter;
        EXPECT_EQ (marker (5), c.moved ? -1 : 5) << c.secondTapAfter;
    }
}

TEST_F (EditCommandsTest, PastePreviewFollowsTheStepPadAndStaysWhenTheClipboardPadIsReleasedFirst)
{
    markSteps();
    funcPadAction[0] = 1;
    select (20, 21);
    copySelection (0, false);

    // While pad 76 is held, a held step pad previews the paste from that step, and releasing the
    // step pad takes the preview back. Releasing pad 76 first keeps the paste at steps 31 and 0
    // and disarms it.
    press (76);
    press (10);
    EXPECT_EQ (markers (9, 4), (std::vector<int> { 9, 20, 21, 12 }));
    EXPECT_EQ (pastePreview (PasteOp::IsCovered, 0, 11), 1);
    EXPECT_EQ (pastePreview (PasteOp::IsCovered, 0, 12), 0);
    release (10);
    EXPECT_EQ (markers (9, 4), (std::vector<int> { 9, 10, 11, 12 }));

    press (31); // the paste wraps to the start of the track
    EXPECT_EQ ((std::vector<int> { marker (31), marker (0) }), (std::vector<int> { 20, 21 }));
    release (76);
    release (31);
    EXPECT_EQ ((std::vector<int> { marker (31), marker (0) }), (std::vector<int> { 20, 21 }));
    EXPECT_EQ (pasteArmed, 0);
}
} // namespace
