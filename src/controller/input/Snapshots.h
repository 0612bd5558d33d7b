#pragma once

#include "engine/SequenceData.h"

#include <cstdint>

// Each track's store of snapshots (working state, never saved), and the
// working set that Snapshot mode edits: slot 0 the live steps at entry, then
// the stored snapshots, each with a keep flag.
constexpr int maxSnapshots = 8;
extern StepRecord snapshotStore[numTracks][maxSnapshots][numSteps];
extern std::uint8_t snapshotStoreCount[numTracks];

extern StepRecord snapshotSlots[maxSnapshots][numSteps];
extern int snapshotKeep[maxSnapshots];
extern std::uint8_t snapshotCount;
extern std::uint8_t snapshotSelected;
extern std::uint8_t snapshotTrack;
extern int snapshotUsed;

// Key pads that choose a slot (40 + slot) and toggle its keep flag (48 + slot).
constexpr std::uint8_t firstSnapshotSlotPad = 40;
constexpr std::uint8_t firstSnapshotKeepPad = 48;

// Switches to Snapshot mode with the current track's snapshots open.
void enterSnapshotMode();

// A key pad pressed in Snapshot mode.
void snapshotPadEvent (std::uint8_t pad, int event);

// Writes the kept slots, in slot order, to the open track's store.
void storeKeptSnapshots();
