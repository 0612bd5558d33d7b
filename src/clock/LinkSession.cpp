// Link's header pulls in the platform's socket headers, which must come
// before anything that includes the system's older ones.
#include <ableton/Link.hpp>

#include "clock/LinkSession.h"

#include <juce_core/juce_core.h>

#include "engine/LinkFollower.h"
#include "engine/SequenceData.h"
#include "engine/SyncSource.h"
#include "midi/Timeline.h"

#if VELKA_HAS_JACK
 #include "midi/JackSession.h"
#endif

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

struct Reading
{
    Micros host;
    double other;
};

// Another clock read between two readings of the host clock; the closest of
// a few tries, so that a preemption between the reads does not count.
template <typename Read>
Reading readAgainstHost (const ableton::Link& link, Read&& read)
{
    constexpr int tries = 3;
    Reading best { Micros (0), 0.0 };
    Micros narrowest = Micros::max();
    for (int i = 0; i < tries; ++i)
    {
        const Micros before = link.clock().micros();
        const double other = read();
        const Micros after = link.clock().micros();
        if (after - before < narrowest)
        {
            narrowest = after - before;
            best = { before + (after - before) / 2, other };
        }
    }
    return best;
}

#if VELKA_HAS_JACK
// While a JACK server is the timeline's frame source, a time is heard at
// its frame, and the host time of a frame is JACK's time of that frame (its
// filtered estimate of when the frame plays, not the moment a cycle happened
// to wake) moved onto Link's clock.
bool readClocksByFrame (const ableton::Link& link, SameMoment& moment)
{
    const auto session = JackSession::existing();
    if (session == nullptr)
        return false;
    const double time = timeline::now();
    std::uint32_t frame = 0;
    double frameTime = 0.0;
    if (! timeline::toFrame (*session, time, frame) || ! timeline::fromFrame (*session, frame, frameTime))
        return false;
    const double jackUsecs = static_cast<double> (jack_frames_to_time (session->client, frame)) + (time - frameTime) * 1.0e6;
    const Reading jackNow = readAgainstHost (link, [] { return static_cast<double> (jack_get_time()); });
    const double hostUsecs = static_cast<double> (jackNow.host.count()) + (jackUsecs - jackNow.other);
    moment = { Micros (static_cast<Micros::rep> (std::llround (hostUsecs))), time };
    return true;
}
#endif

// The host time of a moment on the timeline.
SameMoment readClocks (const ableton::Link& link)
{
   #if VELKA_HAS_JACK
    SameMoment byFrame { Micros (0), 0.0 };
    if (readClocksByFrame (link, byFrame))
        return byFrame;
   #endif
    const Reading now = readAgainstHost (link, [] { return timeline::now(); });
    return { now.host, now.other };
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
