#include "engine/SyncSource.h"

#include "engine/LinkFollower.h"
#include "engine/MidiClockFollower.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::atomic<int> syncSource { syncInternal };

namespace
{
std::string withTempo (const char* state, double bpm)
{
    char text[64];
    std::snprintf (text, sizeof text, "%s at %.1f BPM", state, std::round (bpm * 10.0) / 10.0);
    return text;
}

std::string midiClockStatus (double now)
{
    const MidiClockFollowerState state = midiClockFollowerState (now);
    if (! state.clockArriving)
        return "waiting for clock";
    return withTempo (state.following ? "following" : "clock", state.bpm);
}

std::string linkStatus (double)
{
    const LinkFollowerState state = linkFollowerState();
    if (! state.seen)
        return "joining";
    char text[64];
    const char* peers = state.peers == 1 ? "peer" : "peers";
    std::snprintf (text, sizeof text, "%d %s, %.1f BPM", state.peers, peers, std::round (state.tempo * 10.0) / 10.0);
    return text;
}

struct SourceActions
{
    void (*togglePlay)();
    std::string (*status) (double now);
};

// By source kind; Internal has none.
constexpr std::array<SourceActions, numSyncSources> sourceActions { {
    { nullptr, nullptr },
    { toggleFollowedPlay, midiClockStatus },
    { nullptr, nullptr },
    { toggleLinkPlay, linkStatus },
} };

const SourceActions& chosenActions()
{
    return sourceActions[static_cast<std::size_t> (syncSource.load (std::memory_order_relaxed))];
}
} // namespace

bool followsSyncSource()
{
    return syncSource.load (std::memory_order_relaxed) != syncInternal;
}

bool setSyncSource (int kind)
{
    if (std::find (offeredSyncSources.begin(), offeredSyncSources.end(), kind) == offeredSyncSources.end())
        return false;
    if (syncSource.exchange (kind, std::memory_order_relaxed) != kind)
    {
        resetMidiClockFollower();
        resetLinkFollower();
    }
    return true;
}

bool syncSourceTakesPlay()
{
    const auto toggle = chosenActions().togglePlay;
    if (toggle == nullptr)
        return false;
    toggle();
    return true;
}

std::string syncStatusText (double now)
{
    const int kind = syncSource.load (std::memory_order_relaxed);
    const auto status = sourceActions[static_cast<std::size_t> (kind)].status;
    if (status == nullptr)
        return {};
    return std::string (syncSourceNames[static_cast<std::size_t> (kind)]) + ": " + status (now);
}
