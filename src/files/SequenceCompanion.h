#pragma once

#include "engine/SequenceData.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The companion file of Velka.dat: what Velka.dat has no room for, written
// and read together with it. Layout, version 2: "VLKX", the version byte,
// the checksum of the Velka.dat bytes it belongs to, two bytes per step
// (probability, ratchet) in the order of the step table, the snapshot count
// of each track (4 bytes), each track's eight snapshots (128 whole 16-byte
// step records each), and the checksum of everything before it. Both
// checksums are 32-bit FNV-1a, little-endian. Version 1 (still read) ends
// after the step values with its checksum: it had no snapshots.
constexpr const char* sequenceCompanionSuffix = ".ext";
constexpr std::uint8_t sequenceCompanionVersion = 2;
constexpr std::size_t companionStepValuesSize = numTracks * numSteps * 2;
constexpr std::size_t companionSnapshotsSize = numTracks + numTracks * 8 * numSteps * sizeof (StepRecord);
constexpr std::size_t sequenceCompanionSizeV1 = 4 + 1 + 4 + companionStepValuesSize + 4;
constexpr std::size_t sequenceCompanionSize = sequenceCompanionSizeV1 + companionSnapshotsSize;

// 32-bit FNV-1a of a run of bytes.
std::uint32_t fnv1a (const std::uint8_t* data, std::size_t size);

// "Velka.dat" with the companion's suffix.
std::string sequenceCompanionName();

// The bytes the companion gets: the values and the snapshots as they stand,
// for the given Velka.dat bytes.
std::string sequenceCompanionContents (const std::string& sequenceBytes);

// Whether bytes are a whole companion of this version (size, mark, version
// and its own checksum), whichever Velka.dat they belong to.
bool isWholeCompanion (const std::string& bytes);

// Writes the companion of the given Velka.dat bytes beside Velka.dat.
bool saveSequenceCompanion (const std::string& sequenceBytes);

// Sets the probability and ratchet of every step of `loaded` from the
// companion file when it is whole and belongs to the given Velka.dat bytes;
// otherwise (missing, damaged, of another version or of another Velka.dat)
// every step gets the defaults. A single value out of range gets its default.
void loadSequenceCompanion (StepRecord (&loaded)[numTracks][numSteps], const std::uint8_t* sequenceBytes, std::size_t size);

// Fills each track's snapshot store from the companion when it is whole,
// holds snapshots and belongs to the Velka.dat on disk; otherwise the stores
// stay as they are. Gives whether it took them.
bool loadCompanionSnapshots();
