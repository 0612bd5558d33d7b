/*
 * Saves a cleared sequence to get a valid resume file, then loads 400 damaged copies of the same
 * size. After each load the test checks that nothing was sent to the host and that every step,
 * track and channel field lies in its range. It then drives the readers that index by those
 * fields: loop play ranges, the step getters for every step, volume, program and MIDI export.
 */
#include "RecordingHost.h"
#include "TempFolder.h"

#include "engine/Playback.h"
#include "engine/SequenceData.h"
#include "files/MidiExport.h"
#include "files/SequenceFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

// Damaged resume files of the right size, loaded and then used by every
// reader of the tables. Built with the address and undefined-behaviour
// sanitizers, so an out-of-range index or overflow stops the run.
namespace
{
void expectTablesInRange()
{
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        for (const auto& rec : steps[t])
        {
            for (auto note : rec.Note)
                ASSERT_TRUE (note <= 127 || note == none);
            ASSERT_LE (rec.Velocity, 127);
            ASSERT_TRUE (rec.StepTimeMagNum >= 1 && rec.StepTimeMagNum <= 8);
            ASSERT_LE (rec.StepTimeMagDen, 4);
            ASSERT_LE (rec.SwingResOn, 1);
            ASSERT_LE (rec.SwingResLengthen, 1);
            ASSERT_LE (rec.GateTime, 3);
            ASSERT_LE (rec.MuteTie, 2);
            ASSERT_LE (rec.Skip, 1);
        }

        const auto& prop = trackProps[t];
        // Steps in use on this track; each loop bound must be none or below this count.
        const auto used = prop.Blocks * stepsPerBlock;
        ASSERT_LT (prop.StepTime, stepTimeUnits.size());
        ASSERT_LE (prop.Tripret, 1);
        ASSERT_TRUE (prop.Blocks >= 1 && prop.Blocks <= maxBlocks);
        // The swing magnitude is bounded by timeBase, which is 48 in this test.
        ASSERT_LE (std::abs (prop.SwingValue), timeBase.load());
        ASSERT_TRUE (prop.LoopStart == none || prop.LoopStart < used);
        ASSERT_TRUE (prop.LoopEnd == none || prop.LoopEnd < used);
        ASSERT_LE (prop.LoopOn, 1);
        ASSERT_LE (prop.Mute, 1);
        ASSERT_LT (trackChannel[t], numChannels);
    }

    for (std::uint8_t ch = 0; ch < numChannels; ++ch)
    {
        ASSERT_LE (channelVolume[ch], 127);
        ASSERT_LE (channelProgram[ch], 127);
    }
}

// Everything that walks or indexes by the loaded fields.
void useEveryReader()
{
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        // The computed range is stored in loopFirst and loopLast before the step readers run.
        const auto range = playRangeFromLoop (t);
        ASSERT_LT (range.first, usedSteps (t));
        ASSERT_LT (range.last, usedSteps (t));
        loopFirst[t] = range.first;
        loopLast[t] = range.last;

        for (int s = 0; s < numSteps; ++s)
        {
            getStepStatus (t, static_cast<std::uint8_t> (s));
            getStepLength (t, static_cast<std::uint8_t> (s), true);
            getVelocityLevel (t, static_cast<std::uint8_t> (s));
            getGateLevel (t, static_cast<std::uint8_t> (s));
            getStepTimeMag (t, static_cast<std::uint8_t> (s));
        }
        getVolume (t);
        getProgramChange (t);

        MidiFileImage image;
        // Export may refuse, so only a built image is size-checked.
        if (buildMidiFile (t, image))
            ASSERT_LE (image.size, maxMidiFileSize);
    }
}

TEST (ResumeFileFuzz, DamagedFilesOfTheRightSizeLoadIntoRangeAndAreSafeToUse)
{
    TempFolder folder;
    RecordingHost host;
    host.folder = folder.text();
    timeBase = 48;
    timeBaseExport = 480;

    clearSequenceData();
    ASSERT_TRUE (saveSequenceData());
    // The saved file of the cleared tables is the base for every round. Its size must match
    // sequenceFileSize so that the damaged copies keep the right size.
    const auto valid = folder.read (sequenceFileName);
    ASSERT_EQ (valid.size(), sequenceFileSize);

    std::mt19937 random (20261212);
    std::uniform_int_distribution<int> byte (0, 255);
    std::uniform_int_distribution<std::size_t> offset (0, sequenceFileSize - 1);

    for (int round = 0; round < 400; ++round)
    {
        SCOPED_TRACE (round);
        auto bytes = valid;
        // Even rounds replace every byte. Odd rounds overwrite 1 + round % 40 bytes at random
        // offsets, so round 1 changes up to two bytes and round 39 up to forty (offsets can
        // repeat).
        if (round % 2 == 0)
            std::generate (bytes.begin(), bytes.end(), [&] { return static_cast<std::uint8_t> (byte (random)); });
        else
            for (int k = 0; k < 1 + round % 40; ++k)
                bytes[offset (random)] = static_cast<std::uint8_t> (byte (random));
        folder.write (sequenceFileName, bytes);

        host.clear();
        // A damaged file of the right size must still load, and the checks that follow require
        // every loaded value to be in range.
        ASSERT_TRUE (loadSequenceData());
        EXPECT_TRUE (host.sent.empty());
        expectTablesInRange();
        useEveryReader();
    }
}
} // namespace
