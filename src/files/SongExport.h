#pragma once

#include "engine/Host.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Export of the whole song as a Standard MIDI File, format 1: a first track
// with the tempo, then one track for each Velka track that has notes, each
// repeating its own play range up to the length of the longest, so that the
// tracks come out together as they are heard. Notes are written as stored
// (no fit to scale, whatever the track's mute), a TIE chain as one long
// note, a ratchet as its strikes, and every step as if its probability let
// it play.

// One pass of a track's play range: its notes in ticks of timeBaseExport from
// the start of the pass, and the pass's length.
struct ExportedNote
{
    std::uint32_t start;
    std::uint32_t end;
    std::uint8_t pitch;
    std::uint8_t velocity;
};

struct TrackPass
{
    std::vector<ExportedNote> notes;
    std::uint32_t length = 0;
};

TrackPass walkPlayRange (std::uint8_t track);

std::vector<std::uint8_t> buildSongMidiFile();

// "Velka_YYMMDD_HHMMSS_song.mid" for the given local time.
std::string songExportFileName (const LocalTime& time);

// Writes the song to a file path, durably (a temporary file renamed over it).
bool exportSongTo (const std::filesystem::path& path);

// Writes the song into the export folder under the name of the local time;
// `written` receives the path.
bool exportSong (std::filesystem::path* written = nullptr);
