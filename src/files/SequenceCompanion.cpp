#include "files/SequenceCompanion.h"

#include "engine/Host.h"
#include "files/FileWriting.h"
#include "files/SequenceFile.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>

namespace
{
constexpr std::array<std::uint8_t, 4> magic { 'V', 'L', 'K', 'X' };
constexpr std::size_t versionOffset = 4;
constexpr std::size_t ownerOffset = 5;
constexpr std::size_t valuesOffset = 9;
constexpr std::size_t checksumOffset = sequenceCompanionSize - 4;

using CompanionBytes = std::array<std::uint8_t, sequenceCompanionSize>;

std::filesystem::path companionPath()
{
    return pathFromUtf8 (host().settingsFolder()) / sequenceCompanionName();
}

void putWord (CompanionBytes& bytes, std::size_t at, std::uint32_t word)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t> (word >> (8 * i));
}

std::uint32_t wordAt (const CompanionBytes& bytes, std::size_t at)
{
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4; ++i)
        word |= static_cast<std::uint32_t> (bytes[at + i]) << (8 * i);
    return word;
}

bool readWhole (CompanionBytes& bytes)
{
    const auto path = companionPath();
    std::error_code error;
    if (std::filesystem::file_size (path, error) != sequenceCompanionSize || error)
        return false;
    std::ifstream in (path, std::ios::binary);
    return static_cast<bool> (in.read (reinterpret_cast<char*> (bytes.data()), static_cast<std::streamsize> (bytes.size())));
}

bool belongsTo (const CompanionBytes& bytes, const std::uint8_t* sequenceBytes, std::size_t size)
{
    return std::equal (magic.begin(), magic.end(), bytes.begin())
           && bytes[versionOffset] == sequenceCompanionVersion
           && wordAt (bytes, checksumOffset) == fnv1a (bytes.data(), checksumOffset)
           && wordAt (bytes, ownerOffset) == fnv1a (sequenceBytes, size);
}

bool isLevel (const auto& levels, std::uint8_t value)
{
    return std::find (levels.begin(), levels.end(), value) != levels.end();
}
} // namespace

std::uint32_t fnv1a (const std::uint8_t* data, std::size_t size)
{
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

std::string sequenceCompanionName()
{
    return std::string (sequenceFileName) + sequenceCompanionSuffix;
}

std::string sequenceCompanionContents (const std::string& sequenceBytes)
{
    CompanionBytes bytes {};
    std::copy (magic.begin(), magic.end(), bytes.begin());
    bytes[versionOffset] = sequenceCompanionVersion;
    putWord (bytes, ownerOffset, fnv1a (reinterpret_cast<const std::uint8_t*> (sequenceBytes.data()), sequenceBytes.size()));

    std::size_t at = valuesOffset;
    for (const auto& track : steps)
        for (const auto& rec : track)
        {
            bytes[at++] = rec.Probability;
            bytes[at++] = rec.Ratchet;
        }
    putWord (bytes, checksumOffset, fnv1a (bytes.data(), checksumOffset));
    return { reinterpret_cast<const char*> (bytes.data()), bytes.size() };
}

bool saveSequenceCompanion (const std::string& sequenceBytes)
{
    const auto contents = sequenceCompanionContents (sequenceBytes);
    return replaceFileContents (companionPath(), reinterpret_cast<const std::uint8_t*> (contents.data()), contents.size());
}

void loadSequenceCompanion (StepRecord (&loaded)[numTracks][numSteps], const std::uint8_t* sequenceBytes, std::size_t size)
{
    CompanionBytes bytes {};
    const bool whole = readWhole (bytes) && belongsTo (bytes, sequenceBytes, size);
    const StepRecord defaults = makeDefaultStep (0);

    std::size_t at = valuesOffset;
    for (auto& track : loaded)
        for (auto& rec : track)
        {
            const std::uint8_t probability = whole ? bytes[at] : defaults.Probability;
            const std::uint8_t ratchet = whole ? bytes[at + 1] : defaults.Ratchet;
            rec.Probability = isLevel (probabilityLevels, probability) ? probability : defaults.Probability;
            rec.Ratchet = isLevel (ratchetLevels, ratchet) ? ratchet : defaults.Ratchet;
            at += 2;
        }
}
