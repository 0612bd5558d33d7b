#include "engine/LinkFollower.h"

#include "engine/FollowedSchedule.h"
#include "engine/Playback.h"
#include "engine/SongSwitch.h"
#include "engine/SequenceData.h"
#include "engine/SyncSource.h"

#include <algorithm>
#include <cmath>
#include <mutex>

std::atomic<int> linkQuantum { defaultLinkQuantum };

namespace
{
// Our own start is asked of the session this long after the look (and the
// output latency), so that when Velka is alone its first notes are heard
// on the boundary the session puts there.
constexpr double startLeadSeconds = 0.02;

constexpr auto relaxed = std::memory_order_relaxed;

struct Follower
{
    bool seen = false;
    LinkSessionView last;
    int syncedBpm = 0; // `bpm` as last agreed with the session

    bool runActive = false; // playback follows the session's grid
    double runStartBeat = 0.0;
    double runQuantum = defaultLinkQuantum;
    std::uint32_t run = 0;
    bool joinRequested = false;
    LinkSessionRequests::Transport pendingTransport = LinkSessionRequests::Transport::none;
};

std::mutex lock;
Follower f;

double beatsPerSecond (double tempo)
{
    return tempo / 60.0;
}

void publishLine (const LinkSessionView& view)
{
    const double ticksPerBeat = std::max<double> (1.0, timeBase.load (relaxed));
    FollowedLine line;
    line.anchorTick = (view.beat - f.runStartBeat) * ticksPerBeat;
    line.anchorTime = view.timelineTime - outputLatency();
    line.tickSeconds = 1.0 / (beatsPerSecond (view.tempo) * ticksPerBeat);
    line.holdAfter = line.anchorTime + linkHoldSeconds;
    line.run = f.run;
    publishFollowedLine (line);
}

// `bpm` changed here goes to the session; else the session's tempo is shown.
void exchangeTempo (const LinkSessionView& view, LinkSessionRequests& requests)
{
    const int current = bpm.load (relaxed);
    if (current != f.syncedBpm)
    {
        requests.setTempo = true;
        requests.tempo = current;
        f.syncedBpm = current;
        return;
    }
    // A tap that lands between the look at `bpm` and this store is kept:
    // it goes to the session at the next look.
    const int shown = shownLinkTempo (view.tempo, bpmMax.load (relaxed));
    auto expected = static_cast<std::uint16_t> (current);
    if (shown == current || bpm.compare_exchange_strong (expected, static_cast<std::uint16_t> (shown), relaxed))
        f.syncedBpm = shown;
}

// A session joined (or a peer's timeline taken over) moves the beat count
// by whole quanta and the phase by what it must: the run keeps counting its
// ticks and follows the new phase.
void followBeatJump (const LinkSessionView& view)
{
    if (! f.runActive || ! f.seen)
        return;
    const double predicted = f.last.beat + (view.hostTime - f.last.hostTime) * beatsPerSecond (f.last.tempo);
    f.runStartBeat += std::round ((view.beat - predicted) / f.runQuantum) * f.runQuantum;
}

void startRun (const LinkSessionView& view, bool sessionJustStarted)
{
    const double perSecond = beatsPerSecond (view.tempo);
    const double earliest = view.beat + outputLatency() * perSecond;
    const double sessionStart = sessionJustStarted ? view.beat - (view.hostTime - view.playingChangedAt) * perSecond : earliest;
    f.runQuantum = view.quantum;
    f.runStartBeat = linkStartBeat (sessionStart, earliest, f.runQuantum, lateJoinSeconds * perSecond);
    ++f.run;
    f.runActive = true;
    f.joinRequested = false;
    publishLine (view);
    // A run starts on a quantum boundary: the session's bar.
    placeBar (0, static_cast<std::uint32_t> (std::llround (f.runQuantum * timeBase.load (std::memory_order_relaxed))));
    startFollowedPlayback (true, 0);
}

void followTransport (const LinkSessionView& view)
{
    if (f.runActive && playing.load (relaxed) == 0)
        f.runActive = false; // stopped here meanwhile
    if (! view.playing)
    {
        if (f.runActive)
            stopFollowedPlayback();
        f.runActive = false;
        f.joinRequested = false;
        return;
    }
    const bool justStarted = ! f.seen || ! f.last.playing;
    if (! f.runActive && (justStarted || f.joinRequested))
        startRun (view, justStarted);
    else if (f.runActive)
        publishLine (view);
}
} // namespace

bool setLinkQuantum (int beats)
{
    if (beats < minLinkQuantum || beats > maxLinkQuantum)
        return false;
    linkQuantum.store (beats, relaxed);
    return true;
}

double linkStartBeat (double sessionStartBeat, double earliestBeat, double quantum, double lateBeats)
{
    // A beat a rounding error past a boundary is on it.
    constexpr double onBoundary = 1.0e-9;
    const auto boundaryFrom = [quantum] (double beat) { return std::ceil (beat / quantum - onBoundary) * quantum; };
    const double first = boundaryFrom (sessionStartBeat);
    if (first >= earliestBeat - lateBeats)
        return first;
    return boundaryFrom (earliestBeat);
}

int shownLinkTempo (double tempo, int maxBpm)
{
    return static_cast<int> (std::clamp<long> (std::lround (tempo), 1, std::max (1, maxBpm)));
}

LinkSessionRequests followLinkSession (const LinkSessionView& view)
{
    LinkSessionRequests requests;
    if (syncSource.load (relaxed) != syncAbletonLink || view.tempo <= 0.0 || view.quantum <= 0.0)
        return requests;
    const std::lock_guard<std::mutex> guard (lock);
    exchangeTempo (view, requests);
    followBeatJump (view);
    followTransport (view);

    requests.transport = f.pendingTransport;
    f.pendingTransport = LinkSessionRequests::Transport::none;
    if (requests.transport == LinkSessionRequests::Transport::start)
        requests.transportAt = view.hostTime + outputLatency() + startLeadSeconds;
    else
        requests.transportAt = view.hostTime;

    f.last = view;
    f.seen = true;
    return requests;
}

double linkViewQuantum()
{
    const std::lock_guard<std::mutex> guard (lock);
    return f.runActive ? f.runQuantum : linkQuantum.load (relaxed);
}

void toggleLinkPlay()
{
    const std::lock_guard<std::mutex> guard (lock);
    f.joinRequested = false;
    if (playing.load (relaxed) != 0)
    {
        stopFollowedPlayback();
        f.runActive = false;
        f.pendingTransport = LinkSessionRequests::Transport::stop;
    }
    else if (f.seen && f.last.playing)
    {
        f.joinRequested = true;
    }
    else
    {
        f.pendingTransport = LinkSessionRequests::Transport::start;
    }
}

void resetLinkFollower()
{
    const std::lock_guard<std::mutex> guard (lock);
    // The run number goes on, so the clock never mistakes a new run for an
    // old one.
    const std::uint32_t run = f.run;
    f = Follower {};
    f.run = run;
    f.syncedBpm = bpm.load (relaxed);
    releaseFollowedSchedule();
}

LinkFollowerState linkFollowerState()
{
    const std::lock_guard<std::mutex> guard (lock);
    LinkFollowerState state;
    state.seen = f.seen;
    state.peers = f.last.peers;
    state.tempo = f.last.tempo;
    state.sessionPlaying = f.last.playing;
    state.waitingForBoundary = f.runActive && f.last.beat < f.runStartBeat;
    return state;
}
