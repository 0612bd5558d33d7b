/*
 * Tests scale mode: rotating a scale into the user buffer, ring pads editing the buffer, total
 * transpose, the fit-to-scale pads, the scale, save and root panels, the pitch-class count pad and
 * the pad pictures. Edits that alter a preset move scale to userScaleBufferType and keep the
 * former type in scaleBeforeBuffer. Saving and rotation read that value back. Table tests call
 * SetUp per row to restore the shared scale, root and note state.
 */
#include "ControllerStateFixture.h"

#include "controller/profiles/ControllerProfiles.h"
#include "controller/leds/LedFeedback.h"
#include "controller/scales/ScalePicture.h"

#include <vector>

namespace
{
class ScaleModeTest : public ControllerStateFixture
{
protected:
    // Lists the pitch classes of the current scale in ascending order, so whole scales compare as
    // vectors.
    static std::vector<int> scalePitchClasses()
    {
        std::vector<int> pcs;
        for (int pc = 0; pc < pitchClasses; ++pc)
            if (inScale (scale, pc))
                pcs.push_back (pc);
        return pcs;
    }

    // A full press and release on a scale-mode step pad.
    static void stepPad (std::uint8_t pad)
    {
        scaleStepEvent (pad, Press);
        scaleStepEvent (pad, Release);
    }
};

TEST_F (ScaleModeTest, RotationStepsThroughTheModesOnTheSameRoot)
{
    struct Case
    {
        int scaleType;
        std::uint8_t pad;
        std::vector<int> expected;
    };
    // Pad n rotates to the scale's mode n + 1 on the same root: major with pad 0 gives dorian, and
    // pad 6 gives locrian. The whole-tone scale is unchanged by rotation.
    const Case cases[] {
        { 1, 0, { 0, 2, 3, 5, 7, 9, 10 } },  // major -> dorian
        { 1, 6, { 0, 1, 3, 5, 6, 8, 10 } },  // major -> locrian
        { 4, 0, { 0, 2, 5, 7, 10 } },        // major pentatonic, second mode
        { 12, 0, { 0, 2, 4, 6, 8, 10 } },    // whole tone is its own mode
    };
    for (const auto& c : cases)
    {
        SetUp();
        scale = c.scaleType;
        stepPad (c.pad);
        EXPECT_EQ (scale.load(), userScaleBufferType);
        EXPECT_EQ (scalePitchClasses(), c.expected) << "scale " << c.scaleType << " pad " << int (c.pad);
        EXPECT_EQ (scaleBeforeBuffer, c.scaleType);
    }

    SetUp();
    // Rotating the buffer again keeps the original type in scaleBeforeBuffer instead of recording
    // the buffer type.
    stepPad (0);
    stepPad (0);
    EXPECT_EQ (scalePitchClasses(), (std::vector<int> { 0, 1, 3, 5, 7, 8, 10 })) << "phrygian after two";
    EXPECT_EQ (scaleBeforeBuffer, 1) << "the scale before the buffer is kept";
}

TEST_F (ScaleModeTest, RingPadsEditTheBufferButNotTheLastKeysPitchClass)
{
    // Ring pad 6 adds pitch class 6 to major and puts the result in the buffer. Ring pad 11
    // removes 11, and ring pad 0 never removes the root.
    stepPad (ringPads[6]);
    EXPECT_EQ (scale.load(), userScaleBufferType);
    EXPECT_EQ (scaleBeforeBuffer, 1);
    EXPECT_EQ (scalePitchClasses(), (std::vector<int> { 0, 2, 4, 5, 6, 7, 9, 11 }));
    stepPad (ringPads[11]);
    EXPECT_FALSE (inScale (scale, 11));
    stepPad (ringPads[0]);
    EXPECT_TRUE (inScale (scale, 0)) << "ring pad 0 only sounds the root";

    // After key 0 plays pitch class 4, ring pad 4 leaves 4 in the scale, while ring pad 3 still
    // adds 3.
    keyPitchClass[0][0] = 4; // key 0 is pad 56
    scaleKeyEvent (56, Press);
    scaleKeyEvent (56, Release);
    stepPad (ringPads[4]);
    EXPECT_TRUE (inScale (scale, 4)) << "the last key's pitch class stays";
    stepPad (ringPads[3]);
    EXPECT_TRUE (inScale (scale, 3));
}

TEST_F (ScaleModeTest, TotalTransposeIsAllOrNothing)
{
    struct Case
    {
        const char* what;
        int scope;
        int track3Note;
        int snapshotNote; // track 1's one stored snapshot
        bool applied;
    };
    // Scope 0 moves the current track only, 2 adds every track and 3 adds the snapshots too. A
    // change of +12 takes 115 to 127, but 116 would reach 128. Snapshot 120 would reach 132 and so
    // blocks the whole transpose. Only notes within the scope are checked, which is why 127 on
    // track 3 does not block scope 0.
    const Case cases[] {
        { "all tracks, fits", 2, 115, 127, true },
        { "all tracks, one note above 115", 2, 116, 60, false },
        { "current track only", 0, 127, 127, true },
        { "all tracks with a snapshot above 115", 3, 60, 120, false },
        { "all tracks with snapshots, fits", 3, 60, 110, true },
    };
    for (const auto& c : cases)
    {
        SetUp();
        totalTransposeScope = static_cast<std::uint8_t> (c.scope);
        setNotes (0, 0, { 60, 64 });
        setNotes (3, 100, { c.track3Note });
        snapshotStoreCount[1] = 1;
        snapshotStore[1][0][5].Note[0] = static_cast<std::uint8_t> (c.snapshotNote);
        transposeApplied = -1; // -1 in force: ring index 11 upward is +11, a change of +12
        transposeDirection = 2;
        totalTranspose (11);

        SCOPED_TRACE (c.what);
        // The target is recorded even when the transpose is refused, so only transposeApplied and
        // the notes show the refusal.
        EXPECT_EQ (transposeTarget, 11);
        EXPECT_EQ (transposeApplied, c.applied ? 11 : -1);
        EXPECT_EQ (steps[0][0].Note[0], c.applied ? 72 : 60);
        EXPECT_EQ (steps[0][0].Note[1], c.applied ? 76 : 64);
        EXPECT_EQ (steps[0][0].Note[2], none);
        const bool track3Moves = c.applied && c.scope >= 2;
        EXPECT_EQ (steps[3][100].Note[0], c.track3Note + (track3Moves ? 12 : 0));
        const bool snapshotMoves = c.applied && c.scope == 3;
        EXPECT_EQ (snapshotStore[1][0][5].Note[0], c.snapshotNote + (snapshotMoves ? 12 : 0));
    }
}

TEST_F (ScaleModeTest, RingIndexGivesTheOffsetUnderTheDirection)
{
    struct Case
    {
        int direction, ringIndex, offset;
    };
    // Direction pads are 10 plus the direction. Under direction 0, index 5 is -7. Under 1, index 6
    // is +6 but 7 is -5. Under 2, index 11 is +11.
    const Case cases[] { { 0, 0, 0 }, { 0, 5, -7 }, { 1, 6, 6 }, { 1, 7, -5 }, { 2, 11, 11 }, { 2, 0, 0 } };
    for (const auto& c : cases)
    {
        SetUp();
        setNotes (0, 0, { 60 });
        stepPad (totalTransposePanel);
        scaleStepEvent (static_cast<std::uint8_t> (10 + c.direction), Press);
        scaleStepEvent (ringPads[c.ringIndex], Press);
        EXPECT_EQ (transposeApplied, c.offset) << c.direction << " " << c.ringIndex;
        EXPECT_EQ (steps[0][0].Note[0], 60 + c.offset);
        // Ring index 0 returns to offset 0, which shows the offset replaces the previous one
        // rather than adding to it.
        scaleStepEvent (ringPads[0], Press);
        EXPECT_EQ (steps[0][0].Note[0], 60) << "back to no offset";
    }
}

TEST_F (ScaleModeTest, FitPadsSwitchTheDirection)
{
    struct Step
    {
        std::uint8_t pad;
        int event;
        int direction;
        int armed;
    };
    struct Case
    {
        const char* what;
        int start;
        std::vector<Step> steps;
    };
    // Pad 77 is up and pad 78 is down. A press gives plus or minus 1 and arms a commit, and the
    // release latches plus or minus 2. A press in the latched direction gives plus or minus 3, and
    // its release turns fitting off. The other pad's release leaves the held state alone.
    const Case cases[] {
        { "up latches", 0, { { 77, Press, 1, 1 }, { 77, Release, 2, 0 } } },
        { "up again ends it", 2, { { 77, Press, 3, 1 }, { 77, Release, 0, 0 } } },
        { "down from up", 2, { { 78, Press, -1, 1 }, { 78, Release, -2, 0 } } },
        { "down again ends it", -2, { { 78, Press, -3, 1 }, { 78, Release, 0, 0 } } },
        { "up from down", -2, { { 77, Press, 1, 1 }, { 77, Release, 2, 0 } } },
        { "the other pad's release changes nothing", 0, { { 77, Press, 1, 1 }, { 78, Release, 1, 1 } } },
    };
    for (const auto& c : cases)
    {
        SetUp();
        fitToScaleDir = static_cast<std::int8_t> (c.start);
        for (const auto& s : c.steps)
        {
            fitPad (s.pad, s.event);
            EXPECT_EQ (fitToScaleDir.load(), s.direction) << c.what;
            EXPECT_EQ (fitCommitArmed, s.armed) << c.what;
        }
    }
}

TEST_F (ScaleModeTest, CommitFitsTheStoredNotesInScope)
{
    fitScope = 0;
    setNotes (0, 0, { 61, 62, 66 });
    setNotes (0, 1, { 126 });
    setNotes (2, 0, { 61 });
    root = 0;
    scale = 1;
    // The armed up press makes key pad 56 a commit. In C major, 61 becomes 62, 66 becomes 67 and
    // 126 becomes 127, and fitScope 0 leaves track 2 alone.
    fitPad (77, Press);
    scaleKeyEvent (56, Press);
    EXPECT_EQ (steps[0][0].Note[0], 62);
    EXPECT_EQ (steps[0][0].Note[1], 62);
    EXPECT_EQ (steps[0][0].Note[2], 67);
    EXPECT_EQ (steps[0][1].Note[0], 127);
    EXPECT_EQ (steps[2][0].Note[0], 61) << "other tracks are out of scope";
    EXPECT_EQ (fitToScaleDir.load(), 0);
    EXPECT_EQ (fitCommitArmed, 0);

    // Committing already cleared the direction, so the release that follows cannot latch it.
    fitPad (77, Release);
    EXPECT_EQ (fitToScaleDir.load(), 0);
    scaleKeyEvent (56, Press);
    scaleKeyEvent (56, Release);
    EXPECT_EQ (steps[2][0].Note[0], 61) << "pad 56 plays its key again";
}

TEST_F (ScaleModeTest, PanelsChooseScaleRootAndSaveTheBuffer)
{
    availableScales = (1 << 1) | (1 << 2) | (1 << 15);
    // In the select panel, pad 0 moves forward through the offered types 1, 2 and 15, and pad 16
    // moves back.
    stepPad (scaleSelectPanel);
    EXPECT_EQ (scaleSubMode, scaleSelectPanel);
    stepPad (0);
    EXPECT_EQ (scale.load(), 2);
    stepPad (0);
    EXPECT_EQ (scale.load(), 15);
    stepPad (16);
    stepPad (16);
    EXPECT_EQ (scale.load(), 1);
    stepPad (scaleSelectPanel);
    EXPECT_EQ (scaleSubMode, 255);

    // Without a buffer the save panel refuses to open.
    stepPad (saveScalePanel);
    EXPECT_EQ (scaleSubMode, 255) << "nothing to save without the buffer";

    stepPad (ringPads[1]); // major plus the minor second, in the buffer
    stepPad (saveScalePanel);
    EXPECT_EQ (scaleSubMode, saveScalePanel);
    EXPECT_EQ (scale.load(), 1) << "the scale the buffer was made from";
    stepPad (0);
    EXPECT_EQ (scale.load(), 15);
    stepPad (16);
    stepPad (16);
    EXPECT_EQ (scale.load(), 23);
    stepPad (saveScalePanel);
    EXPECT_EQ (scale.load(), userScaleBufferType) << "closing without saving keeps the buffer";

    // Saved and restored because the save writes a user slot that outlives this test.
    const std::uint16_t savedTones = userScaleTones[1];
    stepPad (saveScalePanel);
    stepPad (0);
    stepPad (0);
    // Pad 9 stores the buffer into user slot 1, and scale type 16 then reads that slot.
    stepPad (9);
    EXPECT_EQ (scale.load(), 16);
    EXPECT_EQ (userScaleTones[1].load(), 0xAB5 | 0x2);
    EXPECT_EQ (scaleSubMode, 255);
    userScaleTones[1] = savedTones;

    root = 9;
    // Ring offsets count from root 9: pad 5 gives 14 mod 12 = 2, and pad 3 gives 12 mod 12 = 0,
    // not 2 + 3.
    stepPad (rootPanel);
    stepPad (ringPads[5]);
    EXPECT_EQ (root.load(), 2);
    stepPad (ringPads[3]);
    EXPECT_EQ (root.load(), 0) << "offsets count from the root the panel opened with";
}

TEST_F (ScaleModeTest, CountPadCountsPitchClassesOfThePlayRange)
{
    root = 2;
    setNotes (0, 0, { 62, 74, 65 });
    setNotes (0, 3, { 64 });
    steps[0][3].MuteTie = muteTieMute;
    setNotes (0, 31, { 63 });
    // The play range wraps from step 31 to step 0. Step 3 lies outside it and is muted as well.
    loopFirst[0] = 31;
    loopLast[0] = 0;
    press (30);
    scaleStepEvent (30, Press);
    // Counts are taken relative to root 2: 62 and 74 fall on 0, 65 on 3 and 63 on 1. Releasing the
    // pad zeroes the counts.
    EXPECT_EQ (pitchClassCount[0], 2);
    EXPECT_EQ (pitchClassCount[3], 1);
    EXPECT_EQ (pitchClassCount[1], 1);
    EXPECT_EQ (pitchClassCount[2], 0) << "MUTE steps and steps out of the range do not count";
    renderScaleModePads();
    EXPECT_EQ (modeFrame[ScaleMode][ringPads[0]].load(), Red);
    EXPECT_EQ (modeFrame[ScaleMode][30].load(), Amber);
    release (30);
    scaleStepEvent (30, Release);
    EXPECT_EQ (pitchClassCount[0], 0);
}

TEST_F (ScaleModeTest, RingShowsTheScaleAndPanelsTheirPicture)
{
    renderScaleModePads();
    for (int pc = 0; pc < pitchClasses; ++pc)
        EXPECT_EQ (modeFrame[ScaleMode][ringPads[pc]].load(), inScale (1, pc) ? Amber : Green) << pc;
    for (std::uint8_t pad : { scaleSelectPanel, saveScalePanel, rootPanel, totalTransposePanel })
        EXPECT_EQ (modeFrame[ScaleMode][pad].load(), Red);

    // Opening the root panel lights it Amber and draws the root picture.
    root = 6;
    stepPad (rootPanel);
    renderScaleModePads();
    EXPECT_EQ (modeFrame[ScaleMode][rootPanel].load(), Amber);
    // F and the sharp sign in Amber over rows 3 to 7: ### / #.. / ### / #.. / #..  and  ... / .#. / ### / .#. / ...
    const int row3[] { Amber, Amber, Amber, Off, Off, Off, Off };
    const int row5[] { Amber, Amber, Amber, Off, Amber, Amber, Amber };
    for (int column = 0; column < 7; ++column)
    {
        EXPECT_EQ (modeFrame[ScaleMode][24 + column].load(), row3[column]) << column;
        EXPECT_EQ (modeFrame[ScaleMode][40 + column].load(), row5[column]) << column;
    }
    EXPECT_EQ (modeFrame[ScaleMode][ringPads[0]].load(), Amber) << "offset 0 from the remembered root";

    setScale (25);
    stepPad (scaleSelectPanel);
    renderScaleModePads();
    // < and >: ..# / .#. / #.. / .#. / ..#  and  #.. / .#. / ..# / .#. / #..
    const int row3Buffer[] { Off, Off, Red, Off, Red, Off, Off };
    for (int column = 0; column < 7; ++column)
        EXPECT_EQ (modeFrame[ScaleMode][24 + column].load(), row3Buffer[column]) << column;
}

TEST_F (ScaleModeTest, ScaleAndRootChangesRebuildAndRefuseBadValues)
{
    // Out-of-range scale 26 and root 12 are refused and leave scale 1 and root 0 in place, while
    // valid values are taken.
    setScale (26);
    EXPECT_EQ (scale.load(), 1);
    setRoot (12);
    EXPECT_EQ (root.load(), 0);
    setScale (3);
    setRoot (11);
    EXPECT_EQ (scale.load(), 3);
    EXPECT_EQ (root.load(), 11);
}
} // namespace
