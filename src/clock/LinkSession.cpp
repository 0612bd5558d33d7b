// Link's header pulls in the platform's socket headers, which must come
// before anything that includes the system's older ones.
#include <ableton/Link.hpp>

#include "clock/LinkSession.h"

#include <juce_core/juce_core.h>

#include "engine/LinkFollower.h"
#include "engine/SequenceData.h"
#include "engine/SyncSource.h"
#include "midi/Timeline.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
using Micros = std::chrono::microseconds;

double toSeconds (Micros micros)
{
    return static_cast<double> (micros.count()) * 1.0e-6;
}

Micros toMicros (double seconds)
{
    return Micros (static_cast<Micros::rep> (std::llround (seconds * 1.0e6)));
}

struct SameMoment
{
    Micros host;
    double timeline;
};

// The host clock read on both sides of the timeline; the closest of a few
// tries, so that a preemption between the reads does not count.
SameMoment readClocks (const ableton::Link& link)
{
    constexpr int tries = 3;
    SameMoment best { Micros (0), 0.0 };
    Micros narrowest = Micros::max();
    for (int i = 0; i < tries; ++i)
    {
        const Micros before = link.clock().micros();
        const double timeline = timeline::now();
        const Micros after = link.clock().micros();
        if (after - before < narrowest)
        {
            narrowest = after - before;
            best = { before + (after - before) / 2, timeline };
        }
    }
    return best;
}
} // namespace

struct LinkSession::Active
{
    explicit Active (double tempo) : link (tempo)
    {
        link.enableStartStopSync (true);
        link.enable (true);
        looker = std::thread ([this] { run(); });
    }

    ~Active()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }
        wake.notify_all();
        looker.join();
        link.enable (false);
    }

    void run()
    {
        std::unique_lock<std::mutex> lock (mutex);
        while (! wake.wait_for (lock, std::chrono::milliseconds (lookIntervalMs), [this] { return stopping; }))
            look();
    }

    void look()
    {
        const auto session = link.captureAppSessionState();
        const SameMoment moment = readClocks (link);
        LinkSessionView view;
        view.hostTime = toSeconds (moment.host);
        view.timelineTime = moment.timeline;
        view.tempo = session.tempo();
        view.quantum = linkViewQuantum();
        view.beat = session.beatAtTime (moment.host, view.quantum);
        view.playing = session.isPlaying();
        view.playingChangedAt = toSeconds (session.timeForIsPlaying());
        view.peers = static_cast<int> (link.numPeers());

        const LinkSessionRequests requests = followLinkSession (view);
        if (! requests.setTempo && requests.transport == LinkSessionRequests::Transport::none)
            return;
        auto changed = link.captureAppSessionState();
        if (requests.setTempo)
            changed.setTempo (requests.tempo, moment.host);
        if (requests.transport == LinkSessionRequests::Transport::start)
            changed.setIsPlayingAndRequestBeatAtTime (true, toMicros (requests.transportAt), 0.0, view.quantum);
        else if (requests.transport == LinkSessionRequests::Transport::stop)
            changed.setIsPlaying (false, toMicros (requests.transportAt));
        link.commitAppSessionState (changed);
    }

    ableton::Link link;
    std::thread looker;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
};

LinkSession::LinkSession() = default;

LinkSession::~LinkSession() = default;

void LinkSession::follow()
{
    const bool wanted = syncSource.load (std::memory_order_relaxed) == syncAbletonLink;
    if (wanted != isEnabled())
    {
        if (wanted)
            active = std::make_unique<Active> (static_cast<double> (bpm.load (std::memory_order_relaxed)));
        else
            active.reset();
        juce::Logger::writeToLog (wanted ? "Ableton Link: enabled" : "Ableton Link: disabled");
        loggedState.clear();
    }
    if (! wanted)
        return;
    // Peers coming and going and the session's tempo, in the log.
    const std::string state = syncStatusText (timeline::now());
    if (state != loggedState)
        juce::Logger::writeToLog (juce::String::fromUTF8 (state.c_str()));
    loggedState = state;
}
