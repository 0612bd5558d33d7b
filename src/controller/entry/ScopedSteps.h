#pragma once

#include "controller/input/PadInput.h"
#include "controller/input/Snapshots.h"
#include "engine/SequenceData.h"

// Scopes of total transpose and fit to scale: 0 the current track, 1 the
// current track with its snapshots, 2 all tracks, 3 all tracks with snapshots.
// Visits every step record in the scope.
template <typename Visit>
void forEachStepInScope (int scope, Visit visit)
{
    const bool allTracks = scope >= 2;
    const bool withSnapshots = scope == 1 || scope == 3;
    for (std::uint8_t track = 0; track < numTracks; ++track)
    {
        if (! allTracks && track != actvTrk.load (std::memory_order_relaxed))
            continue;
        for (auto& rec : steps[track])
            visit (rec);
        if (! withSnapshots)
            continue;
        for (int slot = 0; slot < snapshotStoreCount[track] && slot < maxSnapshots; ++slot)
            for (auto& rec : snapshotStore[track][slot])
                visit (rec);
    }
}
