#pragma once

#include "engine/Host.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Export of the current track's play range as a Standard MIDI File, format 0.
constexpr std::size_t maxMidiFileSize = 1821;

// The folder exported files go to, as UTF-8 text ("MIDI File Path"); empty
// means the user's desktop folder.
extern std::string midiFilePath;

// A file under construction. The spare room holds the step that crosses the
// size limit, so the limit is checked after each whole step.
struct MidiFileImage
{
    std::array<std::uint8_t, maxMidiFileSize + 64> bytes {};
    std::size_t size = 0;
};

// Builds the file for the play range of a track; false when it does not fit.
bool buildMidiFile (std::uint8_t track, MidiFileImage& image);

// "Velka_YYMMDD_HHMMSS.mid" for the given local time.
std::string midiExportFileName (const LocalTime& time);

// Builds the file of the current track and, only when that succeeded, writes
// it into the export folder under the name of the local time.
bool exportMidiFile();
