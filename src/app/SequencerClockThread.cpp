/*
 * Drives the sequencer clock from a dedicated thread that alternates between waiting and calling
 * clockStep. start, stop and wake share one mutex and condition variable with the thread's two
 * waits: stopping ends either wait, while woken ends only the idle wait. While clockIdle holds,
 * the thread sleeps until woken; otherwise it sleeps until the time nextClockWake gives and checks
 * whether the timeline moved.
 */
#include "app/SequencerClockThread.h"

#include "engine/SequencerClock.h"
#include "midi/Timeline.h"

#include <algorithm>
#include <chrono>

#if JUCE_LINUX || JUCE_BSD
 #include <pthread.h>
 #include <sched.h>
#endif

namespace
{
// Below the usual priority of JACK's and audio threads: the clock must beat
// ordinary work, not the audio cycle.
constexpr int realtimePriority = 5;
} // namespace

SequencerClockThread::SequencerClockThread (double o) : juce::Thread ("SequencerClock"), origin (o) {}

SequencerClockThread::~SequencerClockThread()
{
    stop();
}

void SequencerClockThread::start()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Cleared before the thread starts, so an earlier stop does not end the new run at once.
        stopping = false;
    }
    startThread (juce::Thread::Priority::highest);
}

void SequencerClockThread::stop()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    wakeEvent.notify_all();
    // Waits with no time limit for run to return, which it does once a wait sees stopping.
    stopThread (-1);
}

void SequencerClockThread::wake()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // A flag rather than a bare notify, so a wake that comes before the thread waits is not
        // lost.
        woken = true;
    }
    wakeEvent.notify_all();
}

double SequencerClockThread::now() const
{
    return timeline::now() - origin;
}

void SequencerClockThread::requestRealtimeScheduling()
{
   #if JUCE_LINUX || JUCE_BSD
    sched_param param {};
    param.sched_priority = realtimePriority;
    if (pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0)
        return;
   #endif
    juce::Logger::writeToLog ("Sequencer clock: no real-time scheduling allowed, running as an ordinary thread");
}

bool SequencerClockThread::sleepUntilWoken()
{
    std::unique_lock<std::mutex> lock (mutex);
    wakeEvent.wait (lock, [this] { return stopping || woken; });
    woken = false;
    return ! stopping;
}

bool SequencerClockThread::sleepUntil (double seconds, bool timelineStill)
{
    std::unique_lock<std::mutex> lock (mutex);
    // The delay is the larger of the remaining time and the still-timeline minimum: due at 2.000 s
    // with now at 1.998 s, it is 0.002 s, or 0.005 s while still; a time already past gives zero
    // while moving.
    const auto delay = std::chrono::duration<double> (std::max (timelineStill ? stillTimelineWait : 0.0, seconds - now()));
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration> (delay);
    // Only stopping cuts this wait short; wake() does not.
    wakeEvent.wait_until (lock, until, [this] { return stopping; });
    return ! stopping;
}

void SequencerClockThread::run()
{
    requestRealtimeScheduling();
    double previousCall = -1.0;
    bool timelineStill = false;
    for (;;)
    {
        if (clockIdle())
        {
            if (! sleepUntilWoken())
                return;
            // On resuming, ticks that fell in the idle time are skipped, and previousCall -1 marks
            // that no call precedes.
            skipIdleTicks (now());
            previousCall = -1.0;
            continue;
        }
        if (! sleepUntil (nextClockWake (previousCall), timelineStill))
            return;
        // Between two calls lies a wait of at least the shortest wake
        // interval: a timeline that did not move meanwhile stands still.
        const double call = now();
        // Exact equality: the timeline reported the same time across a wait of at least the
        // shortest interval.
        timelineStill = call == previousCall;
        previousCall = call;
        clockStep (previousCall, origin);
    }
}
