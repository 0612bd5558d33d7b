#pragma once

#include "controller/input/Snapshots.h"
#include "engine/Scales.h"
#include "engine/SequenceData.h"
#include "files/SequenceFile.h"

#include <cstdint>
#include <string>

// Everything a musician builds in one song, as one value: the sequence with
// every step field, each track's snapshots, the tempo, the scale and the
// routing of the four tracks. Devices, plug-ins, the time base and the
// controller settings belong to the machine and are not part of it.
struct Song
{
    SequenceTables sequence;
    StepRecord snapshots[numTracks][maxSnapshots][numSteps];
    std::uint8_t snapshotCount[numTracks];
    std::uint16_t bpm;
    std::uint8_t scale;
    std::uint8_t scaleBeforeBuffer;
    std::uint8_t root;
    std::uint8_t scaleBuffer[pitchClasses];
    std::uint8_t routing[numTracks];
};

// The song as the model holds it now. Snapshot mode's kept slots count once
// they are stored (leaving the mode stores them).
void captureSong (Song& song);

// Song files, NAME.velka. Layout, all numbers little-endian:
//   "VELKASNG"            8 bytes
//   format version        4 bytes (songFormatVersion)
//   size of the body      4 bytes
//   body                  (version 1 below)
//   FNV-1a of all before  4 bytes
// Body of version 1:
//   the 7244 bytes of the resume file's layout (steps, track properties,
//   channels, volumes, programs), then probability and ratchet of every step
//   (two bytes each, in step-table order), the snapshot count of each track
//   (4 bytes), the snapshots (4 tracks x 8 x 128 steps x 16 bytes, the whole
//   step record), the tempo (2 bytes), scale type, the scale the user-scale
//   buffer was made from, root (one byte each), the user-scale buffer (12
//   bytes, 1 for a pitch class in it) and the routing of the four tracks.
constexpr std::uint32_t songFormatVersion = 1;
constexpr const char* songFileSuffix = ".velka";

std::string encodeSong (const Song& song);

enum class SongReadStatus { ok, notASong, newerVersion, damaged };

struct SongRead
{
    SongReadStatus status;
    std::uint32_t version = 0; // the file's format version, once known
};

// Reads the bytes of a song file into `song`; on anything but ok, `song` is
// left as it was. A file of a newer format is refused before anything else
// of it is read. Values out of their range take their defaults.
SongRead decodeSong (const std::string& bytes, Song& song);

// What a refused file is, in a sentence naming the file.
std::string songReadMessage (const std::string& fileName, const SongRead& read);
