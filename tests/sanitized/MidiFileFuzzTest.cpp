/*
 * Builds MIDI files from a seeded generator and feeds each to readMidiFile, then feeds accepted
 * contents to importMidiContents. A refused read must leave no tracks. An accepted file is
 * imported into a track chosen by the input's index, and then that track's block count, step time
 * and the notes and velocity of every step must lie in range.
 */
#include "RecordingHost.h"

#include "engine/Playback.h"
#include "engine/SequenceData.h"
#include "files/MidiFileReader.h"
#include "files/MidiImport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

// Damaged and random MIDI files through the reader and the import, built
// with the address and undefined-behaviour sanitizers: a read past a chunk,
// an overflow or a leak stops the run. A fixed seed and count, so every run
// tries the same inputs.
namespace
{
using Bytes = std::vector<std::uint8_t>;

constexpr int inputCount = 30000;

// Writes value as a MIDI variable-length number: seven bits a byte, most significant first, with
// the high bit set on every byte but the last. The first loop skips empty leading groups, so 200
// gives 0x81 0x48 and 0 gives the single byte 0x00; bits above the 28th are dropped.
void putNumber (Bytes& out, std::uint32_t value)
{
    int shift = 21;
    while (shift > 0 && (value >> shift) == 0)
        shift -= 7;
    for (; shift > 0; shift -= 7)
        out.push_back (static_cast<std::uint8_t> (0x80 | ((value >> shift) & 0x7F)));
    out.push_back (static_cast<std::uint8_t> (value & 0x7F));
}

// Appends a chunk: the four type characters, the body size as a big-endian 32-bit number, then the
// body.
void putChunk (Bytes& out, const char* type, const Bytes& body)
{
    for (int i = 0; i < 4; ++i)
        out.push_back (static_cast<std::uint8_t> (type[i]));
    const auto n = static_cast<std::uint32_t> (body.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back (static_cast<std::uint8_t> (n >> shift));
    for (auto b : body)
        out.push_back (b);
}

// A valid file of one or more tracks of notes on a few channels, with
// running status, meta events and system exclusive messages.
Bytes validFile (std::mt19937& random)
{
    auto pick = [&random] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); };

    const int tracks = pick (1, 4);
    // Header chunk of length 6: format 1 when there are several tracks and format 0 for one, then
    // the track count.
    Bytes file { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<std::uint8_t> (tracks > 1 ? 1 : 0), 0,
                 static_cast<std::uint8_t> (tracks) };
    // Kept at or below 0x7FFF so the top bit stays clear and the division counts ticks per quarter
    // note.
    const int division = pick (1, 0x7FFF);
    file.push_back (static_cast<std::uint8_t> (division >> 8));
    file.push_back (static_cast<std::uint8_t> (division));

    for (int t = 0; t < tracks; ++t)
    {
        // Each track opens with a track-name meta event at delta 0.
        Bytes body { 0x00, 0xFF, 0x03, 0x02, 'T', static_cast<std::uint8_t> ('0' + t) };
        std::uint8_t running = 0;
        for (int e = pick (0, 60); e > 0; --e)
        {
            // Delta times are mostly small; about one in 41 goes up to the largest four-byte
            // number.
            putNumber (body, static_cast<std::uint32_t> (pick (0, 40) == 0 ? pick (0, 0x0FFFFFFF) : pick (0, 2000)));
            const int kind = pick (0, 9);
            if (kind == 0)
            {
                body.insert (body.end(), { 0xF0, 0x03, 0x7E, 0x00, 0xF7 });
                continue;
            }
            if (kind == 1)
            {
                body.insert (body.end(), { 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20 });
                continue;
            }
            // Kinds 2 to 6 give note-on or note-off, and kinds 7 to 9 a status of 0xB0, 0xC0 or
            // 0xD0; the low four bits pick the channel.
            const auto status = static_cast<std::uint8_t> ((kind < 7 ? (pick (0, 1) == 0 ? 0x90 : 0x80) : 0xB0 + 0x10 * pick (0, 2)) | pick (0, 15));
            // Running status: a status equal to the last one is left out, except about one time in
            // four, so the reader sees both forms.
            if (status != running || pick (0, 3) == 0)
                body.push_back (status);
            running = status;
            body.push_back (static_cast<std::uint8_t> (pick (0, 127)));
            // Program change (0xC0) and channel pressure (0xD0) take one data byte; the others
            // take two.
            if ((status & 0xF0) != 0xC0 && (status & 0xF0) != 0xD0)
                body.push_back (static_cast<std::uint8_t> (pick (0, 127)));
        }
        body.insert (body.end(), { 0x00, 0xFF, 0x2F, 0x00 });
        putChunk (file, "MTrk", body);
    }
    return file;
}

void damage (Bytes& file, std::mt19937& random)
{
    auto pick = [&random] (std::size_t lo, std::size_t hi) { return std::uniform_int_distribution<std::size_t> (lo, hi) (random); };

    // One to six changes. The loop stops once the file is empty, since every case but insertion
    // needs an existing byte to pick.
    for (auto n = pick (1, 6); n > 0 && ! file.empty(); --n)
    {
        switch (pick (0, 5))
        {
            case 0: file[pick (0, file.size() - 1)] = static_cast<std::uint8_t> (pick (0, 255)); break;
            case 1: file.resize (pick (0, file.size())); break;
            case 2: file.insert (file.begin() + static_cast<std::ptrdiff_t> (pick (0, file.size())), static_cast<std::uint8_t> (pick (0, 255))); break;
            case 3: file.erase (file.begin() + static_cast<std::ptrdiff_t> (pick (0, file.size() - 1))); break;
            case 4: file[pick (0, file.size() - 1)] |= 0x80; break; // a long number or a status where data belongs
            default:
            {
                // A length field made large or small.
                const auto at = pick (0, file.size() - 1);
                // Up to four bytes starting at at, clipped at the end of the file.
                for (std::size_t i = at; i < std::min (file.size(), at + 4); ++i)
                    file[i] = static_cast<std::uint8_t> (pick (0, 1) == 0 ? 0xFF : 0x00);
                break;
            }
        }
    }
}

TEST (MidiFileFuzzTest, DamagedAndRandomFilesAreReadOrRefusedAndImportLeavesTheTablesValid)
{
    RecordingHost host;
    timeBase = 48;
    playing = 0;
    clearSequenceData();

    std::mt19937 random (20261213);
    int refused = 0;
    int imported = 0;
    for (int i = 0; i < inputCount; ++i)
    {
        Bytes file;
        // Every tenth input is random bytes, the next one a generated file left whole, and the
        // other eight generated and then damaged.
        if (i % 10 == 0)
        {
            file.resize (std::uniform_int_distribution<std::size_t> (0, 300) (random));
            for (auto& b : file)
                b = static_cast<std::uint8_t> (random());
        }
        else
        {
            file = validFile (random);
            if (i % 10 != 1)
                damage (file, random);
        }

        const auto result = readMidiFile (file.data(), file.size());
        if (result.error != MidiFileError::none)
        {
            ++refused;
            // A refused file must leave no partial contents behind.
            ASSERT_TRUE (result.contents.tracks.empty());
            continue;
        }

        const auto track = static_cast<std::uint8_t> (i % numTracks);
        const auto outcome = importMidiContents (result.contents, track, -1);
        // A negative count means the import placed nothing, so there are no tables to check.
        if (outcome.notesPlaced < 0)
            continue;
        ++imported;
        ASSERT_GE (trackProps[track].Blocks, 1);
        ASSERT_LE (trackProps[track].Blocks, maxBlocks);
        ASSERT_LT (trackProps[track].StepTime, stepTimeUnits.size());
        for (const auto& step : steps[track])
        {
            for (auto note : step.Note)
                ASSERT_TRUE (note <= 127 || note == none);
            ASSERT_LE (step.Velocity, 127);
        }
        // Every third input by index is undone, so later imports also start from restored tables.
        if (i % 3 == 0)
            undoMidiImport();
    }
    // Both ways must have been taken many times, or the generator tests little.
    EXPECT_GT (refused, inputCount / 10);
    EXPECT_GT (imported, inputCount / 10);
}
} // namespace
