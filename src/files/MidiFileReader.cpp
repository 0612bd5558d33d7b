/*
 * Parses a format 0 or 1 Standard MIDI File into its format, division and, for each MTrk chunk,
 * its channel events at absolute ticks. The path overload checks the size, loads the bytes and
 * passes them to the byte overload. That overload checks MThd, then walks the chunks until it has
 * the number of tracks the header gives. Each track is read through a ChunkReader limited to its
 * own chunk, so no read passes the chunk's end. The first error ends parsing, and the result then
 * holds only that error, with the contents emptied.
 */
#include "files/MidiFileReader.h"

#include <array>
#include <cstring>
#include <fstream>
#include <system_error>

namespace
{
// A four-byte tag, then a four-byte big-endian length.
constexpr std::size_t chunkHeaderSize = 8;
constexpr std::size_t minHeaderLength = 6;
// Four bytes of 7 bits each, 28 bits in all.
constexpr int longestNumber = 4; // bytes of a variable-length number
constexpr std::uint8_t metaEvent = 0xFF;
constexpr std::uint8_t metaTrackName = 0x03;
constexpr std::uint8_t metaEndOfTrack = 0x2F;
constexpr std::uint8_t sysexStart = 0xF0;
constexpr std::uint8_t sysexContinuation = 0xF7;

struct ErrorText
{
    MidiFileError error;
    const char* text;
};

// An error missing from the table gets the empty text from midiFileErrorText.
constexpr std::array<ErrorText, 11> errorTexts { {
    { MidiFileError::none, "" },
    { MidiFileError::unreadable, "The file cannot be read." },
    { MidiFileError::tooLarge, "The file is larger than 16 MiB." },
    { MidiFileError::notMidiFile, "This is not a MIDI file." },
    { MidiFileError::truncated, "The MIDI file is cut short." },
    { MidiFileError::chunkPastEnd, "A chunk of the MIDI file claims more bytes than the file holds." },
    { MidiFileError::unsupportedFormat, "Only MIDI files of format 0 and 1 can be imported." },
    { MidiFileError::smpteDivision, "The MIDI file counts time in SMPTE frames; only ticks per quarter note can be imported." },
    { MidiFileError::runningStatusWithoutStatus, "The MIDI file has an event without a status byte (running status with none before it)." },
    { MidiFileError::numberTooLong, "The MIDI file has a variable-length number longer than four bytes." },
    { MidiFileError::badEvent, "The MIDI file has a damaged event." },
} };

std::uint32_t bigEndian (const std::uint8_t* p, int bytes)
{
    std::uint32_t value = 0;
    // The bytes 0x01 0xE0 give 480.
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

// Bytes of one chunk, read front to back; every read checks the end.
class ChunkReader
{
public:
    ChunkReader (const std::uint8_t* begin, std::size_t length) : data (begin), size (length) {}

    bool atEnd() const { return pos >= size; }

    MidiFileError byte (std::uint8_t& out)
    {
        if (pos >= size)
            return MidiFileError::truncated;
        out = data[pos++];
        return MidiFileError::none;
    }

    MidiFileError number (std::uint32_t& out)
    {
        // Seven bits per byte while the high bit is set: 0x81 0x48 gives 200. A fifth byte is
        // never read; numberTooLong is returned instead.
        out = 0;
        for (int i = 0; i < longestNumber; ++i)
        {
            std::uint8_t b = 0;
            if (auto e = byte (b); e != MidiFileError::none)
                return e;
            out = (out << 7) | (b & 0x7Fu);
            if ((b & 0x80) == 0)
                return MidiFileError::none;
        }
        return MidiFileError::numberTooLong;
    }

    MidiFileError skip (std::uint32_t count, const std::uint8_t** start = nullptr)
    {
        // Compared as size - pos, which cannot wrap because pos never passes size; pos + count
        // could overflow.
        if (count > size - pos)
            return MidiFileError::truncated;
        // The pointer points into the caller's bytes and is valid only as long as they are.
        if (start != nullptr)
            *start = data + pos;
        pos += count;
        return MidiFileError::none;
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};

int dataBytesOf (std::uint8_t status)
{
    const auto kind = status & 0xF0;
    // Program change and channel pressure carry one data byte; every other channel message carries
    // two.
    return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

MidiFileError readMeta (ChunkReader& in, MidiFileTrack& track, bool& ended)
{
    std::uint8_t type = 0;
    std::uint32_t length = 0;
    const std::uint8_t* text = nullptr;
    if (auto e = in.byte (type); e != MidiFileError::none)
        return e;
    if (auto e = in.number (length); e != MidiFileError::none)
        return e;
    if (auto e = in.skip (length, &text); e != MidiFileError::none)
        return e;

    // Only the first track name is kept, its bytes copied unchanged.
    if (type == metaTrackName && track.name.empty())
        track.name.assign (reinterpret_cast<const char*> (text), length);
    ended = type == metaEndOfTrack;
    return MidiFileError::none;
}

// The reader is taken by value, so each chunk is read from its own start.
MidiFileError readTrack (ChunkReader in, MidiFileTrack& track)
{
    // Sixty-four bits, since a long run of deltas can exceed 32 bits.
    std::uint64_t tick = 0;
    std::uint8_t runningStatus = 0;

    while (! in.atEnd())
    {
        std::uint32_t delta = 0;
        std::uint8_t first = 0;
        if (auto e = in.number (delta); e != MidiFileError::none)
            return e;
        tick += delta;
        if (auto e = in.byte (first); e != MidiFileError::none)
            return e;

        if (first == metaEvent)
        {
            bool ended = false;
            if (auto e = readMeta (in, track, ended); e != MidiFileError::none)
                return e;
            // After every event, endTick is the tick of the last event read.
            track.endTick = tick;
            if (ended)
                return MidiFileError::none;
            continue;
        }

        if (first == sysexStart || first == sysexContinuation)
        {
            std::uint32_t length = 0;
            if (auto e = in.number (length); e != MidiFileError::none)
                return e;
            if (auto e = in.skip (length); e != MidiFileError::none)
                return e;
            track.endTick = tick;
            continue;
        }

        // Sysex, 0xF7 and meta are handled above, so any other byte above 0xF0 is refused.
        if (first > sysexStart)
            return MidiFileError::badEvent; // real-time and common messages have no place in a file

        MidiChannelEvent event { tick, runningStatus, 0, 0 };
        std::uint8_t data[2] {};
        int have = 0;
        // A status byte becomes the running status. A data byte reuses it, unless no status has
        // been seen yet.
        if ((first & 0x80) != 0)
            event.status = runningStatus = first;
        else if (runningStatus == 0)
            return MidiFileError::runningStatusWithoutStatus;
        else
            data[have++] = first;

        for (; have < dataBytesOf (event.status); ++have)
        {
            if (auto e = in.byte (data[have]); e != MidiFileError::none)
                return e;
            // A data byte never has its high bit set.
            if ((data[have] & 0x80) != 0)
                return MidiFileError::badEvent;
        }
        event.data1 = data[0];
        event.data2 = data[1];
        track.events.push_back (event);
        track.endTick = tick;
    }
    return MidiFileError::none; // a track without End of Track ends with its chunk
}
} // namespace

const char* midiFileErrorText (MidiFileError error)
{
    for (const auto& entry : errorTexts)
        if (entry.error == error)
            return entry.text;
    return "";
}

MidiFileReadResult readMidiFile (const std::uint8_t* data, std::size_t size)
{
    MidiFileReadResult result;
    // Emptying the contents ensures that no track read before the error is returned.
    auto fail = [&result] (MidiFileError e)
    {
        result.error = e;
        result.contents = {};
        return result;
    };

    if (size > maxMidiFileBytes)
        return fail (MidiFileError::tooLarge);
    // The size is checked before the compare, so no byte past the end is read.
    if (size < 4 || std::memcmp (data, "MThd", 4) != 0)
        return fail (MidiFileError::notMidiFile);
    if (size < chunkHeaderSize)
        return fail (MidiFileError::truncated);

    const std::uint32_t headerLength = bigEndian (data + 4, 4);
    // Written as size - chunkHeaderSize, so the sum cannot overflow; the earlier check keeps the
    // subtraction from wrapping.
    if (headerLength > size - chunkHeaderSize)
        return fail (MidiFileError::chunkPastEnd);
    // Header bytes past the first six are skipped along with the header.
    if (headerLength < minHeaderLength)
        return fail (MidiFileError::notMidiFile);

    const std::uint8_t* header = data + chunkHeaderSize;
    auto& contents = result.contents;
    contents.format = static_cast<std::uint16_t> (bigEndian (header, 2));
    const auto trackCount = bigEndian (header + 2, 2);
    const auto division = bigEndian (header + 4, 2);
    if (contents.format > 1)
        return fail (MidiFileError::unsupportedFormat);
    // With the high bit set, the division counts SMPTE frames.
    if ((division & 0x8000) != 0)
        return fail (MidiFileError::smpteDivision);
    if (division == 0)
        return fail (MidiFileError::notMidiFile);
    contents.division = static_cast<std::uint16_t> (division);

    std::size_t pos = chunkHeaderSize + headerLength;
    // Only MTrk chunks count toward the track count. A count of 0 gives no tracks and no error,
    // and any bytes after the last counted track are ignored.
    while (contents.tracks.size() < trackCount)
    {
        // Each chunk's length is checked against the bytes left, so pos never passes size here.
        if (size - pos < chunkHeaderSize)
            return fail (MidiFileError::truncated);
        const std::uint32_t length = bigEndian (data + pos + 4, 4);
        const bool isTrack = std::memcmp (data + pos, "MTrk", 4) == 0;
        pos += chunkHeaderSize;
        if (length > size - pos)
            return fail (MidiFileError::chunkPastEnd);

        if (isTrack)
        {
            contents.tracks.emplace_back();
            if (auto e = readTrack (ChunkReader (data + pos, length), contents.tracks.back()); e != MidiFileError::none)
                return fail (e);
        }
        pos += length; // chunks of other kinds are passed over
    }
    return result;
}

MidiFileReadResult readMidiFile (const std::filesystem::path& path)
{
    MidiFileReadResult refused;
    std::error_code error;
    // The size is taken before reading, so a file that is too large is refused without allocating
    // for it.
    const auto size = std::filesystem::file_size (path, error);
    if (error)
    {
        refused.error = MidiFileError::unreadable;
        return refused;
    }
    if (size > maxMidiFileBytes)
    {
        refused.error = MidiFileError::tooLarge;
        return refused;
    }

    std::vector<std::uint8_t> bytes (static_cast<std::size_t> (size));
    std::ifstream in (path, std::ios::binary);
    // A read that ends early, for example because the file shrank after its size was taken, makes
    // the file unreadable.
    if (! in.read (reinterpret_cast<char*> (bytes.data()), static_cast<std::streamsize> (bytes.size())))
    {
        refused.error = MidiFileError::unreadable;
        return refused;
    }
    return readMidiFile (bytes.data(), bytes.size());
}
