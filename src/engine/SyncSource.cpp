#include "engine/SyncSource.h"

#include "engine/MidiClockFollower.h"

#include <cmath>
#include <cstdio>

std::atomic<int> syncSource { syncInternal };

bool followsSyncSource()
{
    return syncSource.load (std::memory_order_relaxed) != syncInternal;
}

bool setSyncSource (int kind)
{
    if (kind < 0 || kind >= numSyncSources)
        return false;
    if (syncSource.exchange (kind, std::memory_order_relaxed) != kind)
        resetMidiClockFollower();
    return true;
}

bool syncSourceTakesPlay()
{
    if (syncSource.load (std::memory_order_relaxed) != syncMidiClock)
        return false;
    toggleFollowedPlay();
    return true;
}

namespace
{
std::string withTempo (const char* state, double bpm)
{
    char text[64];
    std::snprintf (text, sizeof text, "%s at %.1f BPM", state, std::round (bpm * 10.0) / 10.0);
    return text;
}
} // namespace

std::string syncStatusText (double now)
{
    if (syncSource.load (std::memory_order_relaxed) != syncMidiClock)
        return {};
    const std::string prefix = std::string (syncSourceNames[syncMidiClock]) + ": ";
    const MidiClockFollowerState state = midiClockFollowerState (now);
    if (! state.clockArriving)
        return prefix + "waiting for clock";
    return prefix + withTempo (state.following ? "following" : "clock", state.bpm);
}
