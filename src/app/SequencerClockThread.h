#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <mutex>

// Runs the sequencer clock step on a thread of its own. The thread sleeps
// until the next tick is due (never waking sooner than a millisecond after
// its previous wake-up, or five while the timeline stands still because its
// JACK server stalls) and, while the sequence is stopped, until playback
// starts. It asks for real-time scheduling where the system allows it, so a
// busy machine does not delay the ticks; without it, it says so once in the
// log and runs as an ordinary high-priority thread.
class SequencerClockThread final : private juce::Thread
{
public:
    // origin: the time on the timeline (midi/Timeline.h) the clock counts
    // from.
    explicit SequencerClockThread (double origin);
    ~SequencerClockThread() override;

    void start();
    void stop();

    // Playback has started; any thread.
    void wake();

private:
    void run() override;
    static void requestRealtimeScheduling();

    // Both false when the thread must end.
    bool sleepUntilWoken();
    bool sleepUntil (double seconds, bool timelineStill); // on the clock, since the origin
    double now() const;

    // How long the thread waits at least while the timeline stands still:
    // about a JACK period, rather than a wake-up every millisecond.
    static constexpr double stillTimelineWait = 0.005;

    const double origin;
    std::mutex mutex;
    std::condition_variable wakeEvent;
    bool stopping = false;
    bool woken = false;
};
