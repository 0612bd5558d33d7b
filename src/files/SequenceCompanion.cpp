/*
 * Builds, checks and reads the companion of Velka.dat: a fixed-size image of each step's
 * probability and ratchet plus the snapshot stores. The image is tied to one Velka.dat by the
 * FNV-1a of that file's bytes and sealed by an FNV-1a of its own. Saving builds the image from the
 * live step table and snapshot stores and writes it into the settings folder. Loading goes through
 * readBelonging, which refuses a companion that is not whole or whose owner checksum differs from
 * the given Velka.dat bytes; the values taken are still checked against their levels or repaired
 * before use.
 */
#include "files/SequenceCompanion.h"

#include "controller/input/Snapshots.h"
#include "engine/Host.h"
#include "files/FileWriting.h"
#include "files/SequenceFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

namespace
{
constexpr std::array<std::uint8_t, 4> magic { 'V', 'L', 'K', 'X' };
constexpr std::size_t versionOffset = 4;
constexpr std::size_t ownerOffset = 5;
constexpr std::size_t valuesOffset = 9;
constexpr std::size_t snapshotsOffset = valuesOffset + companionStepValuesSize;
// The snapshot section is a raw copy of the count array followed by the store array, so their
// in-memory sizes must add up to the room the layout reserves for it.
static_assert (sizeof (snapshotStore) + sizeof (snapshotStoreCount) == companionSnapshotsSize);

using Bytes = std::vector<std::uint8_t>;

std::filesystem::path folder()
{
    return pathFromUtf8 (host().settingsFolder());
}

// Least significant byte first: 0x12345678 is stored as 78 56 34 12, and wordAt reads it back the
// same way. Neither checks bounds, so callers keep at + 4 within the buffer.
void putWord (std::uint8_t* at, std::uint32_t word)
{
    for (std::size_t i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t> (word >> (8 * i));
}

std::uint32_t wordAt (const Bytes& bytes, std::size_t at)
{
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4; ++i)
        word |= static_cast<std::uint32_t> (bytes[at + i]) << (8 * i);
    return word;
}

// Version 1 ends after the step values and version 2 adds the snapshots. Any other version gives
// 0, which isWhole takes as a refusal.
std::size_t sizeOfVersion (std::uint8_t version)
{
    return version == 1 ? sequenceCompanionSizeV1 : version == 2 ? sequenceCompanionSize : 0;
}

// Gives empty when the size cannot be read or exceeds largest, so an oversized file is never read
// into memory; callers treat empty as missing.
Bytes readFile (const std::filesystem::path& path, std::size_t largest)
{
    std::error_code error;
    const auto size = std::filesystem::file_size (path, error);
    if (error || size > largest)
        return {};
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// Whole, of a known version: its mark, the size of its version and its own
// checksum, whichever Velka.dat it belongs to.
bool isWhole (const Bytes& bytes)
{
    if (bytes.size() <= versionOffset || ! std::equal (magic.begin(), magic.end(), bytes.begin()))
        return false;
    const auto expected = sizeOfVersion (bytes[versionOffset]);
    if (expected == 0 || bytes.size() != expected)
        return false;
    // The last four bytes hold the checksum of everything before them, so a copy cut short or
    // altered fails here.
    const auto checksumOffset = expected - 4;
    return wordAt (bytes, checksumOffset) == fnv1a (bytes.data(), checksumOffset);
}

// The companion's bytes when it is whole, of a known version and belongs
// to the given Velka.dat bytes; otherwise nothing.
Bytes readBelonging (const std::uint8_t* sequenceBytes, std::size_t size)
{
    auto bytes = readFile (folder() / sequenceCompanionName(), sequenceCompanionSize);
    // The owner check ties the companion to one Velka.dat: once that file's bytes change, the old
    // companion no longer matches and is ignored.
    if (! isWhole (bytes) || wordAt (bytes, ownerOffset) != fnv1a (sequenceBytes, size))
        return {};
    return bytes;
}

bool isLevel (const auto& levels, std::uint8_t value)
{
    return std::find (levels.begin(), levels.end(), value) != levels.end();
}
} // namespace

std::uint32_t fnv1a (const std::uint8_t* data, std::size_t size)
{
    // The 32-bit FNV-1a offset basis and prime: each byte is XORed in, then the hash is
    // multiplied, wrapping modulo 2^32.
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

bool isWholeCompanion (const std::string& text)
{
    return isWhole (Bytes (text.begin(), text.end()));
}

std::string sequenceCompanionName()
{
    return std::string (sequenceFileName) + sequenceCompanionSuffix;
}

std::string sequenceCompanionContents (const std::string& sequenceBytes)
{
    Bytes bytes (sequenceCompanionSize);
    std::copy (magic.begin(), magic.end(), bytes.begin());
    bytes[versionOffset] = sequenceCompanionVersion;
    putWord (bytes.data() + ownerOffset, fnv1a (reinterpret_cast<const std::uint8_t*> (sequenceBytes.data()), sequenceBytes.size()));

    // Two bytes per step, track by track in table order, which is the same walk
    // loadSequenceCompanion uses to read them back.
    std::size_t at = valuesOffset;
    for (const auto& track : steps)
        for (const auto& rec : track)
        {
            bytes[at++] = rec.Probability;
            bytes[at++] = rec.Ratchet;
        }
    std::memcpy (bytes.data() + at, snapshotStoreCount, sizeof (snapshotStoreCount));
    at += sizeof (snapshotStoreCount);
    std::memcpy (bytes.data() + at, snapshotStore, sizeof (snapshotStore));

    const auto checksumOffset = sequenceCompanionSize - 4;
    putWord (bytes.data() + checksumOffset, fnv1a (bytes.data(), checksumOffset));
    return { reinterpret_cast<const char*> (bytes.data()), bytes.size() };
}

bool saveSequenceCompanion (const std::string& sequenceBytes)
{
    const auto contents = sequenceCompanionContents (sequenceBytes);
    return replaceFileContents (folder() / sequenceCompanionName(), reinterpret_cast<const std::uint8_t*> (contents.data()), contents.size(),
                                MissingFolder::make);
}

void loadSequenceCompanion (StepRecord (&loaded)[numTracks][numSteps], const std::uint8_t* sequenceBytes, std::size_t size)
{
    const auto bytes = readBelonging (sequenceBytes, size);
    // Empty means missing, damaged or belonging to another Velka.dat, and every step then takes
    // the defaults. A whole version 1 companion holds the step values at the same offsets and is
    // read too.
    const bool whole = ! bytes.empty();
    const StepRecord defaults = makeDefaultStep (0);

    std::size_t at = valuesOffset;
    for (auto& track : loaded)
        for (auto& rec : track)
        {
            // Even values from a whole companion are checked against the allowed levels. An
            // unknown one takes the default of makeDefaultStep (0), which is used for every
            // position.
            const std::uint8_t probability = whole ? bytes[at] : defaults.Probability;
            const std::uint8_t ratchet = whole ? bytes[at + 1] : defaults.Ratchet;
            rec.Probability = isLevel (probabilityLevels, probability) ? probability : defaults.Probability;
            rec.Ratchet = isLevel (ratchetLevels, ratchet) ? ratchet : defaults.Ratchet;
            at += 2;
        }
}

bool loadCompanionSnapshots()
{
    // The owner checksum is taken from Velka.dat as it is on disk now, and that file must have
    // exactly its fixed size.
    const auto sequence = readFile (folder() / sequenceFileName, sequenceFileSize);
    if (sequence.size() != sequenceFileSize)
        return false;
    const auto bytes = readBelonging (sequence.data(), sequence.size());
    // A version 1 companion is whole but shorter and holds no snapshots, so it is refused here.
    if (bytes.size() != sequenceCompanionSize)
        return false;

    std::uint8_t counts[numTracks];
    std::memcpy (counts, bytes.data() + snapshotsOffset, sizeof (counts));
    // Records are repaired in a heap copy before the live store is overwritten, so the store never
    // holds unrepaired bytes. i % numSteps gives each record's step position, from which its
    // defaults come.
    auto store = std::make_unique<StepRecord[]> (numTracks * maxSnapshots * numSteps);
    std::memcpy (store.get(), bytes.data() + snapshotsOffset + sizeof (counts), sizeof (snapshotStore));
    for (std::size_t i = 0; i < numTracks * maxSnapshots * numSteps; ++i)
        repairLoadedStep (store[i], static_cast<std::uint8_t> (i % numSteps));
    std::memcpy (snapshotStore, store.get(), sizeof (snapshotStore));
    for (std::uint8_t t = 0; t < numTracks; ++t)
        snapshotStoreCount[t] = counts[t] <= maxSnapshots ? counts[t] : 0;
    return true;
}
