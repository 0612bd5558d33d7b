/*
 * Keeps the chosen sync source and the JACK timebase-master setting, and routes play toggles and
 * status text through a table of per-source actions indexed by the source kind. setSyncSource
 * changes the kind only to an offered one and resets all three followers whenever the kind
 * actually changes. syncStatusText reports the lead of the server transport before the source's
 * own state, and that lead applies only under Internal.
 */
#include "engine/SyncSource.h"

#include "engine/JackTransportFollower.h"
#include "engine/LinkFollower.h"
#include "engine/MidiClockFollower.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::atomic<int> syncSource { syncInternal };
std::atomic<bool> jackTimebaseMaster { false };

namespace
{
// True until the application calls offerJackTransport(false) at start-up.
std::atomic<bool> jackTransportOffered { true };
std::atomic<int> timebaseLead { static_cast<int> (TimebaseLead::noServer) };
} // namespace

void noteTimebaseLead (TimebaseLead lead)
{
    timebaseLead.store (static_cast<int> (lead), std::memory_order_relaxed);
}

bool syncSourceOffered (int kind)
{
    // A kind must appear in offeredSyncSources, and JACK Transport also needs the start-up offer.
    if (std::find (offeredSyncSources.begin(), offeredSyncSources.end(), kind) == offeredSyncSources.end())
        return false;
    return kind != syncJackTransport || jackTransportOffered.load (std::memory_order_relaxed);
}

void offerJackTransport (bool offered)
{
    jackTransportOffered.store (offered, std::memory_order_relaxed);
}

bool leadsServerTransport()
{
    return syncSource.load (std::memory_order_relaxed) == syncInternal && jackTimebaseMaster.load (std::memory_order_relaxed);
}

namespace
{
std::string withTempo (const char* state, double bpm)
{
    char text[64];
    // Rounding to tenths before the %.1f format, e.g. 133.44 prints "133.4"; snprintf cuts the
    // text at 63 characters.
    std::snprintf (text, sizeof text, "%s at %.1f BPM", state, std::round (bpm * 10.0) / 10.0);
    return text;
}

std::string midiClockStatus (double now)
{
    const MidiClockFollowerState state = midiClockFollowerState (now);
    if (! state.clockArriving)
        return "waiting for clock";
    // A clock that arrives but is not yet followed shows as "clock at ... BPM".
    return withTempo (state.following ? "following" : "clock", state.bpm);
}

std::string jackTransportStatus (double now)
{
    const JackTransportFollowerState state = jackTransportFollowerState (now);
    if (! state.serverSeen)
        return "no JACK server";
    if (state.following)
        return withTempo ("following", state.bpm);
    return state.rolling ? "rolling" : "stopped";
}

std::string leadStatus()
{
    switch (static_cast<TimebaseLead> (timebaseLead.load (std::memory_order_relaxed)))
    {
        case TimebaseLead::held: return "led by Velka";
        case TimebaseLead::refused: return "another timebase master leads";
        // noServer leaves the switch and shares the fallback text.
        case TimebaseLead::noServer: break;
    }
    return "no JACK server";
}

std::string linkStatus (double)
{
    const LinkFollowerState state = linkFollowerState();
    if (! state.seen)
        return "joining";
    char text[64];
    // Only exactly one peer takes the singular; zero peers reads "0 peers".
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
    { toggleJackTransport, jackTransportStatus },
    { toggleLinkPlay, linkStatus },
} };

const SourceActions& chosenActions()
{
    // setSyncSource only stores offered kinds, all of which fall within the table.
    return sourceActions[static_cast<std::size_t> (syncSource.load (std::memory_order_relaxed))];
}
} // namespace

bool followsSyncSource()
{
    return syncSource.load (std::memory_order_relaxed) != syncInternal;
}

bool setSyncSource (int kind)
{
    if (! syncSourceOffered (kind))
        return false;
    // The followers reset only on an actual change of kind, so choosing the current source again
    // keeps their state.
    if (syncSource.exchange (kind, std::memory_order_relaxed) != kind)
    {
        resetMidiClockFollower();
        resetJackTransportFollower();
        resetLinkFollower();
    }
    return true;
}

bool syncSourceTakesPlay()
{
    const auto toggle = chosenActions().togglePlay;
    // The Internal entry has no toggle, so the caller handles Play itself.
    if (toggle == nullptr)
        return false;
    toggle();
    return true;
}

std::string syncStatusText (double now)
{
    const int kind = syncSource.load (std::memory_order_relaxed);
    const auto status = sourceActions[static_cast<std::size_t> (kind)].status;
    // This holds only under Internal, so it replaces the empty text Internal would otherwise give.
    if (leadsServerTransport())
        return std::string (syncSourceNames[syncJackTransport]) + ": " + leadStatus();
    if (status == nullptr)
        return {};
    return std::string (syncSourceNames[static_cast<std::size_t> (kind)]) + ": " + status (now);
}
