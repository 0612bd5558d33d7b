/*
 * Checks readMidiFile by building Standard MIDI File images byte by byte with header, chunk and
 * join. A good file must give its format, division, track names, end ticks and channel events with
 * absolute ticks. Each kind of damage must give its own MidiFileError with no tracks and a
 * non-empty text. The overload taking a path is checked for its size limit and for paths it cannot
 * read.
 */
#include "TempFolder.h"

#include "files/MidiFileReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// All three fields are written big-endian after the fixed header length of 6.
Bytes header (std::uint16_t format, std::uint16_t tracks, std::uint16_t division)
{
    return { 'M', 'T', 'h', 'd', 0, 0, 0, 6,
             static_cast<std::uint8_t> (format >> 8), static_cast<std::uint8_t> (format),
             static_cast<std::uint8_t> (tracks >> 8), static_cast<std::uint8_t> (tracks),
             static_cast<std::uint8_t> (division >> 8), static_cast<std::uint8_t> (division) };
}

// A chunk is its four-letter type, a 32-bit big-endian length and the body.
Bytes chunk (const char* type, const Bytes& body)
{
    const auto n = static_cast<std::uint32_t> (body.size());
    Bytes out { static_cast<std::uint8_t> (type[0]), static_cast<std::uint8_t> (type[1]),
                static_cast<std::uint8_t> (type[2]), static_cast<std::uint8_t> (type[3]),
                static_cast<std::uint8_t> (n >> 24), static_cast<std::uint8_t> (n >> 16),
                static_cast<std::uint8_t> (n >> 8), static_cast<std::uint8_t> (n) };
    for (auto b : body)
        out.push_back (b);
    return out;
}

Bytes join (std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert (out.end(), p.begin(), p.end());
    return out;
}

// End of Track with a zero delta, the smallest track body a file can have.
const Bytes endOfTrack { 0x00, 0xFF, 0x2F, 0x00 };

MidiFileReadResult read (const Bytes& bytes)
{
    return readMidiFile (bytes.data(), bytes.size());
}

// Only channel events are kept; the name, sysex and tempo are read but do not appear in events.
TEST (MidiFileReaderTest, ReadsEventsWithRunningStatusMetaSysexAndForeignChunks)
{
    const Bytes body {
        0x00, 0xFF, 0x03, 0x04, 'B', 'a', 's', 's',       // track name
        0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7,                // a system exclusive message
        0x00, 0x91, 60, 100,                               // note on, channel 2
        0x81, 0x40, 64, 90,                                // running status, 192 ticks later
        0x60, 60, 0,                                       // running status note-off at 288
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,          // tempo between: running status stays
        0x10, 64, 0,                                       // at 304
        0x00, 0xC1, 5,                                     // program change, one data byte
        0x83, 0x00, 0xFF, 0x2F, 0x00,                      // End of Track at 688
        0x00, 0x90, 1, 1,                                  // after the end: not read
    };
    // The header claims two tracks. The XYZW chunk lies between them and is passed over, so the
    // two MTrk chunks are tracks 0 and 1.
    const auto file = join ({ header (1, 2, 96), chunk ("XYZW", { 1, 2, 3 }), chunk ("MTrk", endOfTrack), chunk ("MTrk", body) });

    const auto result = read (file);
    ASSERT_EQ (result.error, MidiFileError::none);
    EXPECT_EQ (result.contents.format, 1);
    EXPECT_EQ (result.contents.division, 96);
    ASSERT_EQ (result.contents.tracks.size(), 2u);
    EXPECT_TRUE (result.contents.tracks[0].events.empty());

    const auto& track = result.contents.tracks[1];
    EXPECT_EQ (track.name, "Bass");
    // 0x83 0x00 is 384, and 304 + 384 = 688. End of Track sets the end tick, and the note after it
    // is never read.
    EXPECT_EQ (track.endTick, 688u);
    // Each row is tick, status, data1, data2. Running-status events take the status of the note-on
    // before them, and the program change has a data2 of 0.
    const std::vector<std::vector<unsigned>> expected {
        { 0, 0x91, 60, 100 }, { 192, 0x91, 64, 90 }, { 288, 0x91, 60, 0 }, { 304, 0x91, 64, 0 }, { 304, 0xC1, 5, 0 },
    };
    ASSERT_EQ (track.events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = track.events[i];
        EXPECT_EQ ((std::vector<unsigned> { static_cast<unsigned> (e.tick), e.status, e.data1, e.data2 }), expected[i]) << "event " << i;
    }
}

TEST (MidiFileReaderTest, RefusesEachKindOfDamageWithItsReason)
{
    const auto good = join ({ header (0, 1, 480), chunk ("MTrk", { 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00 }) });
    // Byte 21 is the low byte of the MTrk length: 14 header bytes, the 4-byte tag, then length
    // bytes 18 to 21. The body is 12 bytes long.
    Bytes lengthPastEnd = good;
    lengthPastEnd[21] = 13; // one byte more than the track holds
    Bytes headerPastEnd = good;
    // Byte 7 is the low byte of the header's own length, so the header claims 200 bytes that the
    // file does not have.
    headerPastEnd[7] = 200;

    // A length that runs past the end of the file gives chunkPastEnd. An event that runs past the
    // end of its own chunk gives truncated.
    const struct
    {
        const char* what;
        Bytes bytes;
        MidiFileError error;
    } cases[] = {
        { "empty file", {}, MidiFileError::notMidiFile },
        { "text file", { 'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n', 0, 0 }, MidiFileError::notMidiFile },
        { "header cut after its name", { 'M', 'T', 'h', 'd', 0, 0 }, MidiFileError::truncated },
        { "header length past the end", headerPastEnd, MidiFileError::chunkPastEnd },
        { "header shorter than six bytes", join ({ chunk ("MThd", { 0, 0, 0, 1 }) }), MidiFileError::notMidiFile },
        { "cut in the middle of an event", Bytes (good.begin(), good.begin() + 27), MidiFileError::chunkPastEnd },
        { "track chunk missing", header (0, 1, 480), MidiFileError::truncated },
        { "second track missing", join ({ header (1, 2, 480), chunk ("MTrk", endOfTrack) }), MidiFileError::truncated },
        { "track length past the end", lengthPastEnd, MidiFileError::chunkPastEnd },
        { "event cut by its chunk", join ({ header (0, 1, 480), chunk ("MTrk", { 0x00, 0x90, 60 }) }), MidiFileError::truncated },
        { "meta length past its chunk", join ({ header (0, 1, 480), chunk ("MTrk", { 0x00, 0xFF, 0x03, 0x20, 'a' }) }), MidiFileError::truncated },
        { "running status without a status", join ({ header (0, 1, 480), chunk ("MTrk", { 0x00, 60, 100, 0x00, 0xFF, 0x2F, 0x00 }) }), MidiFileError::runningStatusWithoutStatus },
        { "delta of five bytes", join ({ header (0, 1, 480), chunk ("MTrk", { 0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 1 }) }), MidiFileError::numberTooLong },
        { "sysex length of five bytes", join ({ header (0, 1, 480), chunk ("MTrk", { 0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F }) }), MidiFileError::numberTooLong },
        { "data byte with its top bit", join ({ header (0, 1, 480), chunk ("MTrk", { 0x00, 0x90, 0xC0, 100 }) }), MidiFileError::badEvent },
        { "clock byte in a track", join ({ header (0, 1, 480), chunk ("MTrk", { 0x00, 0xF8, 0x00, 0xFF, 0x2F, 0x00 }) }), MidiFileError::badEvent },
        { "SMPTE division", join ({ header (0, 1, 0xE728), chunk ("MTrk", endOfTrack) }), MidiFileError::smpteDivision },
        { "division 0", join ({ header (0, 1, 0), chunk ("MTrk", endOfTrack) }), MidiFileError::notMidiFile },
        { "format 2", join ({ header (2, 1, 96), chunk ("MTrk", endOfTrack) }), MidiFileError::unsupportedFormat },
    };

    // Each damaged file is refused with no tracks at all, not with the tracks read before the
    // damage.
    for (const auto& c : cases)
    {
        const auto result = read (c.bytes);
        EXPECT_EQ (result.error, c.error) << c.what;
        EXPECT_TRUE (result.contents.tracks.empty()) << c.what;
        EXPECT_STRNE (midiFileErrorText (result.error), "") << c.what;
    }
    // The file the damaged copies came from reads without error, so each error comes from its one
    // change.
    EXPECT_EQ (read (good).error, MidiFileError::none);
}

// Sizes are taken from the file on disk, so padding past the last chunk counts toward the limit
// even though reading stops before it.
TEST (MidiFileReaderTest, FilesOnDiskLargerThanSixteenMebibytesAreNotRead)
{
    TempFolder folder;
    const auto big = folder.path / "big.mid";
    const auto fits = folder.path / "fits.mid";
    const auto good = join ({ header (0, 1, 96), chunk ("MTrk", endOfTrack) });
    for (const auto& path : { big, fits })
    {
        std::ofstream out (path, std::ios::binary);
        out.write (reinterpret_cast<const char*> (good.data()), static_cast<std::streamsize> (good.size()));
    }
    // Padding after the last chunk, which a reader of the file passes over.
    std::filesystem::resize_file (big, maxMidiFileBytes + 1);
    // Exactly maxMidiFileBytes is still read, so the limit is inclusive.
    std::filesystem::resize_file (fits, maxMidiFileBytes);

    EXPECT_EQ (readMidiFile (big).error, MidiFileError::tooLarge);
    EXPECT_EQ (readMidiFile (fits).error, MidiFileError::none);
    // A missing file and a directory both give unreadable, not notMidiFile.
    EXPECT_EQ (readMidiFile (folder.path / "missing.mid").error, MidiFileError::unreadable);
    EXPECT_EQ (readMidiFile (folder.path).error, MidiFileError::unreadable);
}
} // namespace
