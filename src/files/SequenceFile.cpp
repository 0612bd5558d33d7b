/*
 * Converts the sequence tables to and from the fixed 7244-byte image of Velka.dat, and repairs
 * loaded data field by field so every value lies in its range. Saving captures the live tables,
 * writes their image, and then writes the companion built from the same bytes. Loading checks the
 * file's size and reads the image, then lets the companion fill probability and ratchet.
 * Everything is repaired before the tables are applied. A wrong size or a failed read leaves the
 * live tables untouched.
 */
#include "files/SequenceFile.h"

#include "engine/Host.h"
#include "engine/SequenceData.h"
#include "files/FileWriting.h"
#include "files/SequenceCompanion.h"

#include <algorithm>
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
// The offsets pin the layout. Channel and volume lie 4 bytes apart, which gives four one-byte
// tracks. Volume to program, and program to the end, are 16 bytes each, which gives sixteen
// channels.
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

// Each entry names a StepRecord byte through a member pointer, so one loop checks them all against
// inclusive bounds in keepInRange.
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

// StepTime is an index into stepTimeUnits, so its top is the last index.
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

void repairTrack (TrackProp& prop)
{
    for (const auto& range : trackFieldRanges)
        keepInRange (prop, range.field, range.low, range.high, range.fallback);

    // The swing may range from minus to plus the time base as it stands when the repair runs;
    // outside that range it becomes 0.
    const int swingLimit = timeBase.load (std::memory_order_relaxed);
    if (prop.SwingValue < -swingLimit || prop.SwingValue > swingLimit)
        prop.SwingValue = 0;

    // Blocks is valid by now, so the loop ends can be checked against it.
    const auto used = static_cast<std::uint8_t> (prop.Blocks * stepsPerBlock);
    // Steps in use are numbered 0 to used - 1, so a loop start or end of used or more becomes
    // none, and none itself is left alone.
    for (auto* loopField : { &prop.LoopStart, &prop.LoopEnd })
        if (*loopField != none && *loopField >= used)
            *loopField = none;
}

std::filesystem::path sequenceFilePath()
{
    return pathFromUtf8 (host().settingsFolder()) / sequenceFileName;
}
} // namespace

void repairLoadedStep (StepRecord& rec, std::uint8_t index)
{
    // A note above 127 other than the none marker is dropped rather than clamped.
    for (auto& note : rec.Note)
        if (note > 127 && note != none)
            note = none;

    // Defaults depend on the step's position, so a bad field takes the value the default step at
    // this index would have.
    const auto defaults = makeDefaultStep (index);
    for (const auto& range : stepFieldRanges)
        keepInRange (rec, range.field, range.low, range.high, defaults.*range.field);
    // Probability and ratchet must equal one of their levels, not merely lie within a range.
    if (std::find (probabilityLevels.begin(), probabilityLevels.end(), rec.Probability) == probabilityLevels.end())
        rec.Probability = defaults.Probability;
    if (std::find (ratchetLevels.begin(), ratchetLevels.end(), rec.Ratchet) == ratchetLevels.end())
        rec.Ratchet = defaults.Ratchet;
}

void repairLoadedSequence (SequenceTables& tables)
{
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        repairTrack (tables.props[t]);
        if (tables.channel[t] >= numChannels)
            tables.channel[t] = t;
        for (std::uint8_t s = 0; s < numSteps; ++s)
            repairLoadedStep (tables.steps[t][s], s);
    }

    for (std::uint8_t ch = 0; ch < numChannels; ++ch)
    {
        if (tables.volume[ch] > 127)
            tables.volume[ch] = defaultChannelVolume;
        if (tables.program[ch] > 127)
            tables.program[ch] = defaultChannelProgram;
    }
}

std::string sequenceImage (const SequenceTables& tables)
{
    // Only the first storedStepBytes bytes of each record go to the file; anything after them in
    // StepRecord is not written here.
    SequenceImage image;
    for (int t = 0; t < numTracks; ++t)
        for (int s = 0; s < numSteps; ++s)
            std::memcpy (image.steps[t][s], &tables.steps[t][s], storedStepBytes);
    std::memcpy (image.props, tables.props, sizeof (image.props));
    std::memcpy (image.channel, tables.channel, sizeof (image.channel));
    std::memcpy (image.volume, tables.volume, sizeof (image.volume));
    std::memcpy (image.program, tables.program, sizeof (image.program));
    return { reinterpret_cast<const char*> (&image), sizeof (image) };
}

// The counterpart of sequenceImage, so bytes must hold sequenceFileSize bytes. The part of each
// step record after storedStepBytes keeps whatever tables already held.
void readSequenceImage (const std::uint8_t* bytes, SequenceTables& tables)
{
    SequenceImage image;
    std::memcpy (&image, bytes, sizeof (image));
    for (int t = 0; t < numTracks; ++t)
        for (int s = 0; s < numSteps; ++s)
            std::memcpy (&tables.steps[t][s], image.steps[t][s], storedStepBytes);
    std::memcpy (tables.props, image.props, sizeof (image.props));
    std::memcpy (tables.channel, image.channel, sizeof (image.channel));
    std::memcpy (tables.volume, image.volume, sizeof (image.volume));
    std::memcpy (tables.program, image.program, sizeof (image.program));
}

std::string sequenceFileContents()
{
    SequenceTables tables;
    captureSequenceTables (tables);
    return sequenceImage (tables);
}

bool saveSequenceData()
{
    // The companion is written only beside the Velka.dat it belongs to.
    const auto contents = sequenceFileContents();
    // The companion's owner checksum is computed from these same contents, so the pair matches
    // when both writes succeed. A failed Velka.dat write skips the companion.
    return replaceFileContents (sequenceFilePath(), reinterpret_cast<const std::uint8_t*> (contents.data()), contents.size(), MissingFolder::make)
           && saveSequenceCompanion (contents);
}

bool loadSequenceData()
{
    const auto path = sequenceFilePath();
    std::error_code error;
    // Size alone identifies the file: any other size, or a size that cannot be read, means there
    // is nothing to resume.
    if (std::filesystem::file_size (path, error) != sequenceFileSize || error)
        return false;

    std::ifstream in (path, std::ios::binary);
    std::array<std::uint8_t, sequenceFileSize> bytes;
    if (! in.read (reinterpret_cast<char*> (bytes.data()), static_cast<std::streamsize> (bytes.size())))
        return false;

    SequenceTables tables;
    readSequenceImage (bytes.data(), tables);
    // The companion is read before the repair, so its probability and ratchet are checked with the
    // rest, and nothing is applied until all of it is repaired.
    loadSequenceCompanion (tables.steps, bytes.data(), bytes.size());
    repairLoadedSequence (tables);
    applySequenceTables (tables);
    return true;
}
