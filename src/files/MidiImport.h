#pragma once

#include "files/MidiFileReader.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Import of a MIDI file's notes into one track: the notes are laid on the
// track's step grid (a finer step time when the file needs one), chords of
// up to six notes, ties for long notes, the loop set to the music's length.
// The first note that no grid has a step left for cuts the import short:
// later notes are only counted (the notes sounding then still get their
// ends), and the message says so. The pairing of note-offs with their notes
// costs the same for each event, so no file keeps the import busy for long.
// The track as it was before stays kept until its next edit, so the import
// can be taken back.

// What a track chunk of a file holds, for choosing one.
struct MidiFileTrackSummary
{
    std::string name;
    std::uint16_t channels = 0; // bit n: notes on MIDI channel n (0..15)
    int notes = 0;
};

std::vector<MidiFileTrackSummary> summariseMidiTracks (const MidiFileContents& contents);

// The index of the first track chunk with notes, -1 when none has any.
int firstMidiTrackWithNotes (const MidiFileContents& contents);

struct MidiImportOutcome
{
    int notesPlaced = -1;  // notes now in the track's steps; -1: refused, nothing changed
    std::string message;   // what happened, for the user
};

// Imports the track chunk `fileTrack` (-1: the first with notes) into the
// Velka track `track` (0..3).
MidiImportOutcome importMidiContents (const MidiFileContents& contents, std::uint8_t track, int fileTrack);
MidiImportOutcome importMidiFile (const std::filesystem::path& path, std::uint8_t track, int fileTrack);

// Whether the last import can be taken back: its track is unchanged since.
bool canUndoMidiImport();

struct MidiUndoOutcome
{
    bool undone = false;
    std::string message;
};

// Brings the track of the last import back as it was before it.
MidiUndoOutcome undoMidiImport();

// Forgets the kept track (a new sequence was loaded, for example).
void forgetMidiImport();
