/*
 * Turns the song held by the model into one byte string and back. captureSong copies the live
 * sequence, snapshots, tempo, scale and routing into a Song; encodeSong lays it out behind a
 * header and ends it with an FNV-1a checksum; decodeSong checks header, length and checksum, reads
 * into a separate Song, repairs out-of-range values and only then overwrites the caller's song.
 * Writer and Reader keep numbers little-endian, and the order of writes in encodeSong must match
 * the order of reads in decodeSong field for field.
 */
#include "files/Song.h"

#include "engine/OutputRouting.h"
#include "files/SequenceCompanion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace
{
constexpr std::array<std::uint8_t, 8> magic { 'V', 'E', 'L', 'K', 'A', 'S', 'N', 'G' };
// Magic, then the 4-byte version, then the 4-byte body size.
constexpr std::size_t headerSize = magic.size() + 4 + 4;
constexpr std::size_t checksumSize = 4;
constexpr std::size_t stepExtrasSize = numTracks * numSteps * 2;
constexpr std::size_t snapshotsSize = sizeof (Song::snapshots);
// The body's parts in file order: resume layout, two extra bytes per step, one snapshot count per
// track, the raw snapshots, 2 bytes of tempo, 3 single bytes (scale, scale before buffer, root),
// the user-scale buffer, and one routing byte per track.
constexpr std::size_t bodySize = sequenceFileSize + stepExtrasSize + numTracks + snapshotsSize + 2 + 3 + pitchClasses + numTracks;
// Snapshots are written and read as raw memory, so the record's size fixes the file layout.
static_assert (sizeof (StepRecord) == 16, "a snapshot step is stored as its whole record");

// Appends and takes little-endian numbers and runs of bytes.
class Writer
{
public:
    explicit Writer (std::string& b) : bytes (b) {}
    void byte (std::uint8_t v) { bytes.push_back (static_cast<char> (v)); }
    // Low byte first, so 0x1234 is written as 0x34 then 0x12; word32 does the same over four
    // bytes.
    void word16 (std::uint16_t v) { byte (static_cast<std::uint8_t> (v)); byte (static_cast<std::uint8_t> (v >> 8)); }
    void word32 (std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            byte (static_cast<std::uint8_t> (v >> (8 * i)));
    }
    void run (const void* data, std::size_t size) { bytes.append (static_cast<const char*> (data), size); }

private:
    std::string& bytes;
};

// No bounds checks: decodeSong checks the whole length before any read.
class Reader
{
public:
    explicit Reader (const std::uint8_t* d) : data (d) {}
    std::uint8_t byte() { return data[at++]; }
    // The low byte is read in its own statement because the order in which the two calls in one
    // expression are evaluated is unspecified.
    std::uint16_t word16() { const auto low = byte(); return static_cast<std::uint16_t> (low | (byte() << 8)); }
    void run (void* out, std::size_t size) { std::memcpy (out, data + at, size); at += size; }
    const std::uint8_t* here() const { return data + at; }
    void skip (std::size_t size) { at += size; }

private:
    const std::uint8_t* data;
    std::size_t at = 0;
};

std::uint32_t word32At (const std::uint8_t* data)
{
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
        word |= static_cast<std::uint32_t> (data[i]) << (8 * i);
    return word;
}

// Brings every value read from a file back into range: a snapshot count above maxSnapshots becomes
// 0, routing past destinationPlugin4 becomes none, a tempo outside 1..bpmCeiling becomes
// defaultBpm, an invalid scale type or source scale becomes 1, a root of 12 or more becomes 0, and
// every buffer byte becomes 0 or 1.
void repair (Song& song)
{
    repairLoadedSequence (song.sequence);

    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        if (song.snapshotCount[t] > maxSnapshots)
            song.snapshotCount[t] = 0;
        for (auto& snapshot : song.snapshots[t])
            for (std::uint8_t s = 0; s < numSteps; ++s)
            {
                repairLoadedStep (snapshot[s], s);
            }
        if (song.routing[t] > destinationPlugin4)
            song.routing[t] = destinationNone;
    }

    if (song.bpm < 1 || song.bpm > bpmCeiling)
        song.bpm = defaultBpm;
    if (song.scale >= numScaleTypes)
        song.scale = 1;
    if (song.scaleBeforeBuffer >= userScaleBufferType)
        song.scaleBeforeBuffer = 1;
    if (song.root >= pitchClasses)
        song.root = 0;
    for (auto& pc : song.scaleBuffer)
        pc = pc != 0 ? 1 : 0;
}
} // namespace

// Each atomic is read on its own with relaxed order, so values changed meanwhile by another thread
// need not come from one moment.
void captureSong (Song& song)
{
    captureSequenceTables (song.sequence);
    std::memcpy (song.snapshots, snapshotStore, sizeof (song.snapshots));
    std::memcpy (song.snapshotCount, snapshotStoreCount, sizeof (song.snapshotCount));
    song.bpm = bpm.load (std::memory_order_relaxed);
    song.scale = static_cast<std::uint8_t> (scale.load (std::memory_order_relaxed));
    song.scaleBeforeBuffer = static_cast<std::uint8_t> (scaleBeforeBuffer);
    song.root = root.load (std::memory_order_relaxed);
    for (int pc = 0; pc < pitchClasses; ++pc)
        song.scaleBuffer[pc] = scaleBuffer[pc].load (std::memory_order_relaxed) != 0 ? 1 : 0;
    for (std::uint8_t t = 0; t < numTracks; ++t)
        song.routing[t] = static_cast<std::uint8_t> (routing[t].load (std::memory_order_relaxed));
}

std::string encodeSong (const Song& song)
{
    std::string bytes;
    bytes.reserve (headerSize + bodySize + checksumSize);
    Writer out (bytes);
    out.run (magic.data(), magic.size());
    out.word32 (songFormatVersion);
    out.word32 (static_cast<std::uint32_t> (bodySize));

    out.run (sequenceImage (song.sequence).data(), sequenceFileSize);
    for (const auto& track : song.sequence.steps)
        for (const auto& rec : track)
        {
            out.byte (rec.Probability);
            out.byte (rec.Ratchet);
        }
    out.run (song.snapshotCount, sizeof (song.snapshotCount));
    out.run (song.snapshots, sizeof (song.snapshots));
    out.word16 (song.bpm);
    out.byte (song.scale);
    out.byte (song.scaleBeforeBuffer);
    out.byte (song.root);
    out.run (song.scaleBuffer, sizeof (song.scaleBuffer));
    out.run (song.routing, sizeof (song.routing));

    // The checksum covers the header and body exactly as written, and it is appended last.
    out.word32 (fnv1a (reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size()));
    return bytes;
}

SongRead decodeSong (const std::string& text, Song& song)
{
    const auto* data = reinterpret_cast<const std::uint8_t*> (text.data());
    // Bytes too short for a header, or with another magic, are not a song at all.
    if (text.size() < headerSize || ! std::equal (magic.begin(), magic.end(), data))
        return { SongReadStatus::notASong };

    const std::uint32_t version = word32At (data + magic.size());
    // The version is checked before the length, so a newer format of another size is reported as
    // newer, not as damaged.
    if (version > songFormatVersion)
        return { SongReadStatus::newerVersion, version };
    if (version == 0 || word32At (data + magic.size() + 4) != bodySize
        || text.size() != headerSize + bodySize + checksumSize
        || word32At (data + headerSize + bodySize) != fnv1a (data, headerSize + bodySize))
        return { SongReadStatus::damaged, version };

    // Read into a copy, so that the song is changed only by a whole file.
    auto read = std::make_unique<Song>();
    // The header is skipped; the resume layout is read in place and then skipped over.
    Reader in (data + headerSize);
    readSequenceImage (in.here(), read->sequence);
    in.skip (sequenceFileSize);
    for (auto& track : read->sequence.steps)
        for (auto& rec : track)
        {
            rec.Probability = in.byte();
            rec.Ratchet = in.byte();
        }
    in.run (read->snapshotCount, sizeof (read->snapshotCount));
    in.run (read->snapshots, sizeof (read->snapshots));
    read->bpm = in.word16();
    read->scale = in.byte();
    read->scaleBeforeBuffer = in.byte();
    read->root = in.byte();
    in.run (read->scaleBuffer, sizeof (read->scaleBuffer));
    in.run (read->routing, sizeof (read->routing));

    repair (*read);
    // Only reached after every check passed, so the caller's song changes all at once.
    song = *read;
    return { SongReadStatus::ok, version };
}

std::string songReadMessage (const std::string& fileName, const SongRead& read)
{
    switch (read.status)
    {
        case SongReadStatus::ok:
            return {};
        case SongReadStatus::notASong:
            return fileName + " is not a Velka song file.";
        case SongReadStatus::newerVersion:
            return fileName + " was saved by a newer Velka (song format version " + std::to_string (read.version)
                 + "); this Velka reads song format version " + std::to_string (songFormatVersion) + " and older.";
        case SongReadStatus::damaged:
            return fileName + " is damaged (its length or checksum does not match) and was not opened.";
    }
    // Reached only for a status outside the enum.
    return {};
}
