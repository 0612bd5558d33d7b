#include "files/SequenceFile.h"

#include "engine/Host.h"
#include "engine/SequenceData.h"
#include "files/FileWriting.h"
#include "files/SequenceCompanion.h"

#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

namespace
{
// The file layout: the tables one after another, no header and no gaps;
// each step holds the stored fields of its record.
struct SequenceImage
{
    std::uint8_t steps[numTracks][numSteps][storedStepBytes];
    TrackProp props[numTracks];
    std::uint8_t channel[numTracks];
    std::uint8_t volume[numChannels];
    std::uint8_t program[numChannels];
};
static_assert (sizeof (SequenceImage) == sequenceFileSize);
static_assert (offsetof (SequenceImage, props) == 7168);
static_assert (offsetof (SequenceImage, channel) == 7208);
static_assert (offsetof (SequenceImage, volume) == 7212);
static_assert (offsetof (SequenceImage, program) == 7228);

// A byte field of a step with its valid range; out of range it takes the
// value of the default step at the same position.
struct StepFieldRange
{
    std::uint8_t StepRecord::* field;
    std::uint8_t low;
    std::uint8_t high;
};

constexpr std::array<StepFieldRange, 8> stepFieldRanges { {
    { &StepRecord::Velocity, 0, 127 },
    { &StepRecord::StepTimeMagNum, 1, 8 },
    { &StepRecord::StepTimeMagDen, 0, 4 },
    { &StepRecord::SwingResOn, 0, 1 },
    { &StepRecord::SwingResLengthen, 0, 1 },
    { &StepRecord::GateTime, 0, 3 },
    { &StepRecord::MuteTie, 0, 2 },
    { &StepRecord::Skip, 0, 1 },
} };

struct TrackFieldRange
{
    std::uint8_t TrackProp::* field;
    std::uint8_t low;
    std::uint8_t high;
    std::uint8_t fallback;
};

constexpr std::array<TrackFieldRange, 5> trackFieldRanges { {
    { &TrackProp::StepTime, 0, static_cast<std::uint8_t> (stepTimeUnits.size() - 1), defaultStepTime },
    { &TrackProp::Tripret, 0, 1, 0 },
    { &TrackProp::Blocks, 1, maxBlocks, 1 },
    { &TrackProp::LoopOn, 0, 1, 0 },
    { &TrackProp::Mute, 0, 1, 0 },
} };

template <typename Record, typename Field>
void keepInRange (Record& record, Field field, std::uint8_t low, std::uint8_t high, std::uint8_t fallback)
{
    auto& value = record.*field;
    if (value < low || value > high)
        value = fallback;
}

void repairStep (StepRecord& rec, std::uint8_t index)
{
    for (auto& note : rec.Note)
        if (note > 127 && note != none)
            note = none;

    const auto defaults = makeDefaultStep (index);
    for (const auto& range : stepFieldRanges)
        keepInRange (rec, range.field, range.low, range.high, defaults.*range.field);
}

void repairTrack (TrackProp& prop)
{
    for (const auto& range : trackFieldRanges)
        keepInRange (prop, range.field, range.low, range.high, range.fallback);

    const int swingLimit = timeBase.load (std::memory_order_relaxed);
    if (prop.SwingValue < -swingLimit || prop.SwingValue > swingLimit)
        prop.SwingValue = 0;

    // Blocks is valid by now, so the loop ends can be checked against it.
    const auto used = static_cast<std::uint8_t> (prop.Blocks * stepsPerBlock);
    for (auto* loopField : { &prop.LoopStart, &prop.LoopEnd })
        if (*loopField != none && *loopField >= used)
            *loopField = none;
}

void repair (SequenceImage& image)
{
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        repairTrack (image.props[t]);
        if (image.channel[t] >= numChannels)
            image.channel[t] = t;
    }

    for (std::uint8_t ch = 0; ch < numChannels; ++ch)
    {
        if (image.volume[ch] > 127)
            image.volume[ch] = defaultChannelVolume;
        if (image.program[ch] > 127)
            image.program[ch] = defaultChannelProgram;
    }
}

std::filesystem::path sequenceFilePath()
{
    return pathFromUtf8 (host().settingsFolder()) / sequenceFileName;
}
} // namespace

std::string sequenceFileContents()
{
    SequenceImage image;
    for (int t = 0; t < numTracks; ++t)
        for (int s = 0; s < numSteps; ++s)
            std::memcpy (image.steps[t][s], &steps[t][s], storedStepBytes);
    std::memcpy (image.props, trackProps, sizeof (trackProps));
    std::memcpy (image.channel, trackChannel, sizeof (trackChannel));
    std::memcpy (image.volume, channelVolume, sizeof (channelVolume));
    std::memcpy (image.program, channelProgram, sizeof (channelProgram));
    return { reinterpret_cast<const char*> (&image), sizeof (image) };
}

bool saveSequenceData()
{
    // The companion is written only beside the Velka.dat it belongs to.
    const auto contents = sequenceFileContents();
    return replaceFileContents (sequenceFilePath(), reinterpret_cast<const std::uint8_t*> (contents.data()), contents.size())
           && saveSequenceCompanion (contents);
}

bool loadSequenceData()
{
    const auto path = sequenceFilePath();
    std::error_code error;
    if (std::filesystem::file_size (path, error) != sequenceFileSize || error)
        return false;

    std::ifstream in (path, std::ios::binary);
    SequenceImage image;
    if (! in.read (reinterpret_cast<char*> (&image), sizeof (image)))
        return false;

    StepRecord loaded[numTracks][numSteps];
    for (int t = 0; t < numTracks; ++t)
        for (int s = 0; s < numSteps; ++s)
            std::memcpy (&loaded[t][s], image.steps[t][s], storedStepBytes);
    loadSequenceCompanion (loaded, reinterpret_cast<const std::uint8_t*> (&image), sizeof (image));

    repair (image);
    for (auto& track : loaded)
        for (std::uint8_t s = 0; s < numSteps; ++s)
            repairStep (track[s], s);

    std::memcpy (steps, loaded, sizeof (steps));
    std::memcpy (trackProps, image.props, sizeof (trackProps));
    std::memcpy (trackChannel, image.channel, sizeof (trackChannel));
    std::memcpy (channelVolume, image.volume, sizeof (channelVolume));
    std::memcpy (channelProgram, image.program, sizeof (channelProgram));
    return true;
}
