/*
 * Tests the sequence tables and the functions that read and change them. The areas covered are
 * clearing to defaults, step status, step length from step time, triplets, magnification and
 * swing, block count and play range, setter range checks, velocity and gate levels, and volume and
 * program shared by tracks on one channel. Every test works on global state that lasts across
 * tests. The fixture's SetUp puts it back to a known start: time bases, tempo, routing, what was
 * last sent per channel, the sequence tables and the recorder.
 */
#include "RecordingHost.h"

#include "engine/OutputRouting.h"
#include "engine/Playback.h"
#include "engine/SequenceData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace
{
using Port = RecordingHost::Port;

class SequenceDataTest : public ::testing::Test
{
protected:
    // Each global is reset here because tests run in one process and would otherwise see the
    // previous test's values.
    void SetUp() override
    {
        timeBase = 48;
        timeBaseExport = 480;
        bpmMax = 399;
        bpm = 120;
        playing = 0;
        actvTrk = 0;
        // Every track is routed to the test-sound destination, so volume and program messages land
        // on Port::TestSound, where the tests read them.
        for (auto& r : routing)
            r = destinationTestSound;
        // What earlier tests of the process sent is forgotten, as at start-up.
        std::fill (std::begin (sentVolume), std::end (sentVolume), 0);
        std::fill (std::begin (sentProgram), std::end (sentProgram), 0);
        // The tables are cleared only after routing and the sent-value record are reset, so the
        // clear's own messages follow the same rules as in the test ClearGives…; the recorder then
        // drops them.
        clearSequenceData();
        recorder.clear();
    }

    // Writes the given notes into consecutive Note slots starting at slot 0; the slots after them
    // keep whatever they held.
    void setNotes (std::uint8_t track, std::uint8_t step, std::initializer_list<std::uint8_t> notes)
    {
        int slot = 0;
        for (auto n : notes)
            steps[track][step].Note[slot++] = n;
    }

    // Collects outgoing messages per port; tests compare bytesOn for a port and empty it with
    // clear between phases.
    RecordingHost recorder;
};

TEST_F (SequenceDataTest, ClearGivesTheDefaultSequenceAndSendsVolumeAndProgramOncePerTrack)
{
    // The clear below is checked through this host's record rather than the fixture's recorder.
    RecordingHost fresh;
    for (auto& r : routing)
        r = destinationTestSound;
    sentVolume[0] = 100; // sent before: the clear sends anyway
    clearSequenceData();

    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        EXPECT_EQ (trackProps[t].StepTime, 2);
        EXPECT_EQ (trackProps[t].Tripret, 0);
        EXPECT_EQ (trackProps[t].SwingValue, 0);
        EXPECT_EQ (trackProps[t].Blocks, 1);
        EXPECT_EQ (trackProps[t].LoopStart, none);
        EXPECT_EQ (trackProps[t].LoopEnd, none);
        EXPECT_EQ (trackProps[t].LoopOn, 0);
        EXPECT_EQ (trackChannel[t], t);
        // Steps 0 to 31 make up the one block a cleared track uses.
        for (std::uint8_t s = 0; s < 32; ++s)
        {
            EXPECT_EQ (getStepStatus (t, s), StepStatus::Off);
            // 48 ticks is a quarter at time base 48, which StepTime 2 gives.
            EXPECT_EQ (getStepLength (t, s, false), 48);
            EXPECT_EQ (steps[t][s].Velocity, 95);
            EXPECT_EQ (getGateLevel (t, s), 3);
            // Even steps are marked to be lengthened by swing and odd steps shortened, so swing
            // works on pairs.
            EXPECT_EQ (steps[t][s].SwingResLengthen, s % 2 == 0 ? 1 : 0);
        }
        // Step 32 is the first step of a second block, which a one-block track does not play, so
        // it reads Off with length 0.
        EXPECT_EQ (getStepStatus (t, 32), StepStatus::Off);
        EXPECT_EQ (getStepLength (t, 32, false), 0);
    }
    for (int ch = 0; ch < numChannels; ++ch)
    {
        EXPECT_EQ (channelVolume[ch], 100);
        EXPECT_EQ (channelProgram[ch], 0);
    }

    // A control change 7 (volume) of 100 and a program change to 0 are sent for channels 0 to 3,
    // since track t starts on channel t.
    const std::vector<std::vector<std::uint8_t>> expected {
        { 0xB0, 7, 100 }, { 0xC0, 0 }, { 0xB1, 7, 100 }, { 0xC1, 0 },
        { 0xB2, 7, 100 }, { 0xC2, 0 }, { 0xB3, 7, 100 }, { 0xC3, 0 },
    };
    EXPECT_EQ (fresh.bytesOn (Port::TestSound), expected);
}

TEST_F (SequenceDataTest, ClearKeepsTheReservedByte)
{
    trackProps[2].Reserved = 0x5A;
    clearSequenceData();
    EXPECT_EQ (trackProps[2].Reserved, 0x5A);
}

// The cases show the order of rules: Skip wins over notes; MuteTie 1 gives Tie even with no notes;
// any other nonzero MuteTie gives Mute; a note in any of the six slots gives On; otherwise the
// step is Off.
TEST_F (SequenceDataTest, StepStatusFollowsSkipTieMuteAndNotes)
{
    using Notes = std::array<std::uint8_t, 6>;
    constexpr Notes empty { none, none, none, none, none, none };
    constexpr Notes one { 60, none, none, none, none, none };
    constexpr Notes lastSlot { none, none, none, none, none, 72 };
    struct Case { const char* name; Notes notes; std::uint8_t muteTie, skip; StepStatus expected; };
    const Case cases[] {
        { "notes and skip", one, 0, 1, StepStatus::Skip },
        { "tie without notes", empty, 1, 0, StepStatus::Tie },
        { "mute with notes", one, 2, 0, StepStatus::Mute },
        { "mute with another value", one, 7, 0, StepStatus::Mute },
        { "notes", one, 0, 0, StepStatus::On },
        { "note only in the last slot", lastSlot, 0, 0, StepStatus::On },
        { "no notes", empty, 0, 0, StepStatus::Off },
    };
    for (const auto& c : cases)
    {
        auto& rec = steps[0][5];
        // The step is rebuilt for each case so fields set by the previous case do not carry over.
        rec = makeDefaultStep (5);
        std::copy (c.notes.begin(), c.notes.end(), rec.Note);
        rec.MuteTie = c.muteTie;
        rec.Skip = c.skip;
        EXPECT_EQ (getStepStatus (0, 5), c.expected) << c.name;
    }
}

// Step 40 lies in the second block and track 4 is past the last track, so both read Off with
// length 0. The note stays stored, however, and reads On once the track has two blocks.
TEST_F (SequenceDataTest, StepsOutsideTheUsedBlocksOrTracksAreOffWithNoLength)
{
    setNotes (0, 40, { 60 });
    EXPECT_EQ (getStepStatus (0, 40), StepStatus::Off);
    EXPECT_EQ (getStepLength (0, 40, false), 0);
    EXPECT_EQ (getStepStatus (4, 0), StepStatus::Off);
    EXPECT_EQ (getStepLength (4, 0, true), 0);
    setBlocks (0, 2);
    EXPECT_EQ (getStepStatus (0, 40), StepStatus::On);
}

TEST_F (SequenceDataTest, StepLengthTable)
{
    struct Case
    {
        const char* name;
        std::uint8_t stepTime, tripret;
        std::uint16_t base, exportBase;
        std::uint8_t num, den;
        int swing;
        std::uint8_t swingOn, lengthen;
        bool forExport;
        std::uint16_t expected;
    };
    // Traced from the cases: a whole note is 4 × time base, and each StepTime step halves it (48 →
    // 192, 48, 12). A triplet takes 2/3 (12 → 8). Magnification multiplies by num/den, with den 0
    // read as 1. Swing adds or subtracts swing/48 of the step, truncated toward zero: 48 +
    // 48×12/48 = 60, and 12 + 12×(−5)/48 = 12 − 1 = 11. Export uses timeBaseExport, so a whole
    // note × 8 is 1920 × 8 = 15360.
    const Case cases[] {
        { "quarter", 2, 0, 48, 480, 1, 1, 0, 1, 1, false, 48 },
        { "sixteenth", 4, 0, 48, 480, 1, 1, 0, 1, 1, false, 12 },
        { "sixteenth triplet", 4, 1, 48, 480, 1, 1, 0, 1, 1, false, 8 },
        { "eighth triplet", 3, 1, 48, 480, 1, 1, 0, 1, 1, false, 16 },
        { "stored denominator 0 reads as 1", 2, 0, 48, 480, 1, 0, 0, 1, 1, false, 48 },
        { "magnification 2/3", 2, 0, 48, 480, 2, 3, 0, 1, 1, false, 32 },
        { "1/32 at 24 with 1/4 is too short", 5, 0, 24, 480, 1, 4, 0, 1, 1, false, 0 },
        { "whole note x8 for export", 0, 0, 48, 480, 8, 1, 0, 1, 1, true, 15360 },
        { "swing lengthens by a quarter", 2, 0, 48, 480, 1, 1, 12, 1, 1, false, 60 },
        { "swing shortens by a quarter", 2, 0, 48, 480, 1, 1, 12, 1, 0, false, 36 },
        { "swing ignored when off", 2, 0, 48, 480, 1, 1, 12, 0, 1, false, 48 },
        { "swing is the same fraction in export", 2, 0, 48, 480, 1, 1, 12, 1, 1, true, 600 },
        { "negative full swing doubles a shortened step", 2, 0, 48, 480, 1, 1, -48, 1, 0, false, 96 },
        { "negative full swing empties a lengthened step", 2, 0, 48, 480, 1, 1, -48, 1, 1, false, 0 },
        { "swing truncates toward zero", 4, 0, 48, 480, 1, 1, -5, 1, 1, false, 11 },
        { "high time base", 0, 0, 960, 960, 8, 1, 0, 1, 1, false, 30720 },
    };
    for (const auto& c : cases)
    {
        // Every field the length depends on is written for each case, so no case inherits
        // another's values.
        timeBase = c.base;
        timeBaseExport = c.exportBase;
        trackProps[1].StepTime = c.stepTime;
        trackProps[1].Tripret = c.tripret;
        trackProps[1].SwingValue = static_cast<std::int16_t> (c.swing);
        auto& rec = steps[1][2];
        rec.StepTimeMagNum = c.num;
        rec.StepTimeMagDen = c.den;
        rec.SwingResOn = c.swingOn;
        rec.SwingResLengthen = c.lengthen;
        EXPECT_EQ (getStepLength (1, 2, c.forExport), c.expected) << c.name;
    }
}

// A 1/32 step at time base 24 with this magnification comes to less than one tick, so a step
// holding a note still reads Skip.
TEST_F (SequenceDataTest, StepsTooShortToLastATickReadSkip)
{
    timeBase = 24;
    trackProps[0].StepTime = 5;
    setNotes (0, 0, { 60 });
    setStepTimeMag (0, 0, 14);
    EXPECT_EQ (getStepStatus (0, 0), StepStatus::Skip);

    timeBase = 48;
    trackProps[0].StepTime = 2;
    trackProps[0].SwingValue = -48;
    // With swing −48, the even, lengthened step becomes 48 − 48 = 0 ticks, and the odd, shortened
    // step becomes 48 + 48 = 96.
    EXPECT_EQ (getStepStatus (0, 2), StepStatus::Skip); // even: lengthened to 0
    EXPECT_EQ (getStepLength (0, 3, false), 96);        // odd: shortened, twice as long
}

// Step 0 is lengthened and step 1 shortened by the same truncated amount, so the pair stays two
// sixteenths (24 ticks). With swing −5 that is 11 + 13.
TEST_F (SequenceDataTest, SwingedPairsKeepTheirTotalLength)
{
    trackProps[0].StepTime = 4;
    for (int swing : { -12, -5, 0, 3, 12 })
    {
        trackProps[0].SwingValue = static_cast<std::int16_t> (swing);
        EXPECT_EQ (getStepLength (0, 0, false) + getStepLength (0, 1, false), 24) << swing;
    }
}

// Dropping from four blocks to one brings the view (block 2) and the next step (70) back to 0. It
// also drops a loop whose start (66) lies beyond the remaining 32 steps, and resets the play range
// to 0–31.
TEST_F (SequenceDataTest, ReducingBlocksMovesViewAndPlayPositionAndDropsTheLoop)
{
    setBlocks (1, 4);
    currentBlock[1] = 2;
    nextStep[1] = 70;
    trackProps[1].LoopOn = 1;
    trackProps[1].LoopStart = 66;
    trackProps[1].LoopEnd = 80;

    EXPECT_TRUE (setBlocks (1, 1));
    EXPECT_EQ (trackProps[1].Blocks, 1);
    EXPECT_EQ (currentBlock[1], 0);
    EXPECT_EQ (nextStep[1].load(), 0);
    EXPECT_EQ (trackProps[1].LoopOn, 0);
    EXPECT_EQ (trackProps[1].LoopStart, none);
    EXPECT_EQ (trackProps[1].LoopEnd, none);
    EXPECT_EQ (loopFirst[1].load(), 0);
    EXPECT_EQ (loopLast[1].load(), 31);

    trackProps[1].LoopOn = 1;
    trackProps[1].LoopStart = 3;
    // Setting the block count the track already has returns false and leaves the loop fields as
    // they are.
    EXPECT_FALSE (setBlocks (1, 1));
    EXPECT_EQ (trackProps[1].LoopOn, 1);
    EXPECT_EQ (trackProps[1].LoopStart, 3);
}

TEST_F (SequenceDataTest, GrowingBlocksKeepsTheViewAndSetsTheWholeRange)
{
    currentBlock[2] = 0;
    nextStep[2] = 9;
    EXPECT_TRUE (setBlocks (2, 3));
    EXPECT_EQ (currentBlock[2], 0);
    EXPECT_EQ (nextStep[2].load(), 9);
    // Three blocks give a play range ending at 3 × 32 − 1 = 95; the view and next step stay where
    // they were.
    EXPECT_EQ (loopLast[2].load(), 95);
}

TEST_F (SequenceDataTest, PlayRangeFromTheLoopFields)
{
    struct Case { std::uint8_t blocks, loopOn, start, end, first, last; };
    // With the loop off, the range is the whole of the used blocks. With it on, start and end are
    // taken as they are, even when start is after end (28 to 3). A start of none reads 0, and an
    // end of none reads the last used step, 4 × 32 − 1 = 127 for four blocks.
    const Case cases[] {
        { 1, 0, 5, 9, 0, 31 },
        { 2, 1, 5, 9, 5, 9 },
        { 2, 1, 28, 3, 28, 3 },
        { 3, 1, none, 20, 0, 20 },
        { 4, 1, 7, none, 7, 127 },
    };
    for (const auto& c : cases)
    {
        trackProps[3].Blocks = c.blocks;
        trackProps[3].LoopOn = c.loopOn;
        trackProps[3].LoopStart = c.start;
        trackProps[3].LoopEnd = c.end;
        const auto range = playRangeFromLoop (3);
        EXPECT_EQ (range.first, c.first);
        EXPECT_EQ (range.last, c.last);
    }
}

// Each refused call leaves the default value in place, which the checks after the calls confirm.
// Track 4 is refused as out of range.
TEST_F (SequenceDataTest, SettersRefuseOutOfRangeValuesAndKeepTheOldOne)
{
    EXPECT_FALSE (setStepTime (0, 6));
    EXPECT_FALSE (setStepTime (0, -1));
    EXPECT_FALSE (setTripret (0, 2));
    EXPECT_FALSE (setBlocks (0, 0));
    EXPECT_FALSE (setBlocks (0, 5));
    EXPECT_FALSE (setChannel (0, 16));
    EXPECT_FALSE (setVolume (0, 128));
    EXPECT_FALSE (setProgramChange (0, 128));
    EXPECT_FALSE (setSwingValue (0, 49));
    EXPECT_FALSE (setSwingValue (0, -49));
    EXPECT_FALSE (setVelocityLevel (0, 0, 4));
    EXPECT_FALSE (setGateLevel (0, 0, 4));
    EXPECT_FALSE (setStepTimeMag (0, 0, 22));
    EXPECT_FALSE (setStepTimeMag (0, 0, 91));
    EXPECT_FALSE (setBpm (400));
    EXPECT_FALSE (setBpm (0));
    EXPECT_FALSE (setStepOffset (-200));
    EXPECT_FALSE (setStepOffset (400));
    EXPECT_FALSE (setStepTime (4, 1));

    EXPECT_EQ (trackProps[0].StepTime, 2);
    EXPECT_EQ (trackProps[0].Tripret, 0);
    EXPECT_EQ (trackProps[0].Blocks, 1);
    EXPECT_EQ (trackChannel[0], 0);
    EXPECT_EQ (getVolume (0), 100);
    EXPECT_EQ (getProgramChange (0), 0);
    EXPECT_EQ (trackProps[0].SwingValue, 0);
    EXPECT_EQ (steps[0][0].Velocity, 95);
    EXPECT_EQ (steps[0][0].GateTime, 3);
    EXPECT_EQ (getStepTimeMag (0, 0), 11);
    EXPECT_EQ (bpm.load(), 120);
    EXPECT_EQ (stepOffset.load(), 0);

    // The edge values −48, −199 and 399 are accepted, and magnification index 23 is stored as 2/3.
    EXPECT_TRUE (setSwingValue (0, -48));
    EXPECT_TRUE (setStepOffset (-199));
    EXPECT_TRUE (setBpm (399));
    EXPECT_TRUE (setStepTimeMag (0, 0, 23));
    EXPECT_EQ (steps[0][0].StepTimeMagNum, 2);
    EXPECT_EQ (steps[0][0].StepTimeMagDen, 3);
}

// Setting the channel is refused while playing is set and accepted once it is cleared.
TEST_F (SequenceDataTest, ChannelCannotChangeWhilePlaying)
{
    playing = 1;
    EXPECT_FALSE (setChannel (1, 9));
    EXPECT_EQ (trackChannel[1], 1);
    playing = 0;
    EXPECT_TRUE (setChannel (1, 9));
    EXPECT_EQ (trackChannel[1], 9);
}

TEST_F (SequenceDataTest, LevelsReadBackByThresholds)
{
    struct Case { std::uint8_t stored, velocityLevel, gateLevel; };
    // Velocity level is the stored value's quarter of 0–127: values below 32 give 0, 32–63 give 1,
    // 64–95 give 2, and 96 and up give 3. The gate stores its level directly, and any stored value
    // above 3 reads as 3.
    const Case cases[] { { 0, 0, 0 }, { 1, 0, 1 }, { 2, 0, 2 }, { 3, 0, 3 }, { 31, 0, 3 }, { 32, 1, 3 },
                         { 63, 1, 3 }, { 64, 2, 3 }, { 95, 2, 3 }, { 96, 3, 3 }, { 127, 3, 3 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (levelOfVelocity (c.stored), c.velocityLevel) << int (c.stored);
        EXPECT_EQ (levelOfGate (c.stored), c.gateLevel) << int (c.stored);
    }
    for (std::uint8_t level = 0; level < 4; ++level)
    {
        ASSERT_TRUE (setVelocityLevel (0, 1, level));
        EXPECT_EQ (steps[0][1].Velocity, velocityLevels[level]);
        EXPECT_EQ (getVelocityLevel (0, 1), level);
        ASSERT_TRUE (setGateLevel (0, 1, level));
        EXPECT_EQ (getGateLevel (0, 1), level);
    }
}

TEST_F (SequenceDataTest, TracksOnOneChannelShareVolumeAndProgram)
{
    ASSERT_TRUE (setChannel (0, 5));
    ASSERT_TRUE (setChannel (1, 5));
    // Messages the channel changes may have sent are dropped, so only the volume and program
    // messages are compared.
    recorder.clear();

    // Volume and program belong to the channel, so a change made through one track shows through
    // every track on channel 5. It goes out once as B5 07 5A and C5 0C.
    EXPECT_TRUE (setVolume (0, 90));
    EXPECT_EQ (getVolume (1), 90);
    EXPECT_TRUE (setProgramChange (1, 12));
    EXPECT_EQ (getProgramChange (0), 12);

    const std::vector<std::vector<std::uint8_t>> expected { { 0xB5, 7, 90 }, { 0xC5, 12 } };
    EXPECT_EQ (recorder.bytesOn (Port::TestSound), expected);

    recorder.clear();
    EXPECT_TRUE (setVolume (1, 90)); // the value last sent on the channel: nothing goes out
    EXPECT_TRUE (recorder.sent.empty());
}
} // namespace
