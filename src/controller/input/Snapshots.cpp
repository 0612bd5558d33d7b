/*
 * Keeps up to eight step snapshots per track and lets Snapshot mode try them on the live track.
 * enterSnapshotMode copies the current steps into slot 0 and the track's stored snapshots into the
 * following slots, each marked kept. Slot pads copy a slot onto the track, and keep pads toggle a
 * slot's flag. storeKeptSnapshots, run when Snapshot mode is left, writes the kept slots back to
 * the track's store in slot order.
 */
#include "controller/input/Snapshots.h"

#include "controller/leds/LedFeedback.h"
#include "controller/input/PadInput.h"
#include "controller/entry/StepEntry.h"
#include "engine/Playback.h"

#include <algorithm>

StepRecord snapshotStore[numTracks][maxSnapshots][numSteps];
std::uint8_t snapshotStoreCount[numTracks] {};
StepRecord snapshotSlots[maxSnapshots][numSteps];
int snapshotKeep[maxSnapshots] {};
std::uint8_t snapshotCount = 0;
std::uint8_t snapshotSelected = 0;
std::uint8_t snapshotTrack = 0;
int snapshotUsed = 0;

void clearSnapshotStore()
{
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        for (auto& snapshot : snapshotStore[t])
            for (std::uint8_t s = 0; s < numSteps; ++s)
                snapshot[s] = makeDefaultStep (s);
        snapshotStoreCount[t] = 0;
    }
}

void enterSnapshotMode()
{
    setMode (SnapshotMode);
    snapshotSelected = 0;
    snapshotUsed = 0;
    setTemporaryLayout (false);
    restartBlink();

    const std::uint8_t track = actvTrk;
    snapshotTrack = track;
    std::copy (std::begin (steps[track]), std::end (steps[track]), snapshotSlots[0]);
    snapshotKeep[0] = 0;
    // Slot 0 holds the live steps, so at most seven stored snapshots open. With eight stored, the
    // eighth is not loaded.
    const int stored = std::min<int> (snapshotStoreCount[track], maxSnapshots - 1);
    for (int k = 0; k < stored; ++k)
    {
        std::copy (std::begin (snapshotStore[track][k]), std::end (snapshotStore[track][k]), snapshotSlots[k + 1]);
        snapshotKeep[k + 1] = 1;
    }
    snapshotCount = static_cast<std::uint8_t> (stored + 1);
    releaseTrackNotes (track);
}

void snapshotPadEvent (std::uint8_t pad, int event)
{
    if (event != Press)
        return;
    if (pad >= firstSnapshotSlotPad && pad < firstSnapshotSlotPad + snapshotCount)
    {
        const auto k = static_cast<std::uint8_t> (pad - firstSnapshotSlotPad);
        // Pressing the already selected slot goes back to slot 0, the steps as they were at entry.
        snapshotSelected = k == snapshotSelected ? 0 : k;
        std::copy (std::begin (snapshotSlots[snapshotSelected]), std::end (snapshotSlots[snapshotSelected]), steps[snapshotTrack]);
        snapshotUsed = 1;
    }
    else if (pad >= firstSnapshotKeepPad && pad < firstSnapshotKeepPad + snapshotCount)
    {
        const int k = pad - firstSnapshotKeepPad;
        // Slot 0 starts unkept, so the entry steps join the store only when their keep pad is
        // pressed.
        snapshotKeep[k] = snapshotKeep[k] != 0 ? 0 : 1;
        snapshotUsed = 1;
    }
}

void storeKeptSnapshots()
{
    std::uint8_t kept = 0;
    for (int k = 0; k < snapshotCount; ++k)
    {
        if (snapshotKeep[k] == 0)
            continue;
        std::copy (std::begin (snapshotSlots[k]), std::end (snapshotSlots[k]), snapshotStore[snapshotTrack][kept]);
        ++kept;
    }
    // The store keeps only what was kept: with no flags set, the count becomes 0.
    snapshotStoreCount[snapshotTrack] = kept;
}
