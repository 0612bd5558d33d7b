#pragma once

#include "engine/Host.h"
#include "engine/SequenceData.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Export of the current track's play range as a Standard MIDI File, format 0.

// The most a file can hold: the header with the tempo, volume and program
// events, then for each step of the walk (a one-step loop walks the whole
// track and that step once more) the note-ons and note-offs of six notes,
// every event with the longest delta, then the last delta and the end.
namespace midifilesize
{
constexpr std::size_t header = 22 + 7 + 4 + 3;
constexpr std::size_t longestEvent = 4 + 3;
constexpr std::size_t stepsWalked = maxBlocks * stepsPerBlock + 1;
constexpr std::size_t perStep = 2 * notesPerStep * longestEvent;
constexpr std::size_t end = 4 + 3;
} // namespace midifilesize

constexpr std::size_t maxMidiFileSize = midifilesize::header + midifilesize::stepsWalked * midifilesize::perStep + midifilesize::end;

// The folder exported files go to, as UTF-8 text ("MIDI File Path"); empty
// means the user's desktop folder.
extern std::string midiFilePath;

// A file under construction, with room for the largest sequence.
struct MidiFileImage
{
    std::array<std::uint8_t, maxMidiFileSize> bytes {};
    std::size_t size = 0;
};

// Builds the file for the play range of a track; false for a track that
// does not exist or a delta time too long for the format.
bool buildMidiFile (std::uint8_t track, MidiFileImage& image);

// "Velka_YYMMDD_HHMMSS.mid" for the given local time.
std::string midiExportFileName (const LocalTime& time);

// Builds the file of the current track and, only when that succeeded, writes
// it into the export folder under the name of the local time.
bool exportMidiFile();
