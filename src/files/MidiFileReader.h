#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Reading of Standard MIDI Files (format 0 and 1, divisions in ticks per
// quarter note). Every byte is checked against the end of its chunk, so a
// damaged file is refused with the reason instead of being read past its end.

// The largest file that is read.
constexpr std::size_t maxMidiFileBytes = 16u * 1024u * 1024u;

enum class MidiFileError : std::uint8_t
{
    none,
    unreadable,
    tooLarge,
    notMidiFile,
    truncated,
    chunkPastEnd,
    unsupportedFormat,
    smpteDivision,
    runningStatusWithoutStatus,
    numberTooLong,
    badEvent,
};

// A sentence for the user, in English.
const char* midiFileErrorText (MidiFileError error);

// A channel message (status 80h..EFh) at its time in ticks from the start.
struct MidiChannelEvent
{
    std::uint64_t tick;
    std::uint8_t status;
    std::uint8_t data1;
    std::uint8_t data2;
};

struct MidiFileTrack
{
    std::string name;                     // the first track name event, or empty
    std::vector<MidiChannelEvent> events; // in file order
    std::uint64_t endTick = 0;            // End of Track, or the last event when it is missing
};

struct MidiFileContents
{
    std::uint16_t format = 0;
    std::uint16_t division = 0; // ticks per quarter note
    std::vector<MidiFileTrack> tracks;
};

struct MidiFileReadResult
{
    MidiFileError error = MidiFileError::none;
    MidiFileContents contents;
};

MidiFileReadResult readMidiFile (const std::uint8_t* data, std::size_t size);

// Reads a file from disk, refusing one larger than maxMidiFileBytes before
// reading it.
MidiFileReadResult readMidiFile (const std::filesystem::path& path);
