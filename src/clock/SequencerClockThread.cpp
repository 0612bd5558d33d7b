#include "clock/SequencerClockThread.h"

#include "engine/SequencerClock.h"
#include "midi/Timeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#if JUCE_LINUX || JUCE_BSD
 #include <pthread.h>
 #include <sched.h>
#endif

namespace
{
// Below the usual priority of JACK's and audio threads: the clock must beat
// ordinary work, not the audio cycle.
constexpr int realtimePriority = 5;

double hiResSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

std::chrono::steady_clock::duration toDuration (double seconds)
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (seconds));
}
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
    stopThread (-1);
}

void SequencerClockThread::wake()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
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

void SequencerClockThread::serveFromCycle (double cycleSeconds, double earliestStamp)
{
    const std::unique_lock<std::mutex> lock (stepLock, std::try_to_lock);
    if (! lock.owns_lock())
        return;
    servingCycleSeconds.store (cycleSeconds, std::memory_order_relaxed);
    lastServingCycle.store (hiResSeconds(), std::memory_order_relaxed);
    servedByCycles.store (true, std::memory_order_release);

    // While stopped, the timeline is not even read.
    if (noteIdle())
        return;
    const double at = now();
    leaveIdle (at);
    runDueTicks (at, earliestStamp - origin);
}

void SequencerClockThread::runDueTicks (double at, double earliest)
{
    // A sync source may move the next tick or hold it back.
    if (! followSource (origin))
        return;
    const double period = tickPeriod();
    const double overdue = at + earlyTolerance - nextTickTime;
    if (overdue < 0.0 || period <= 0.0)
        return;
    // The room between the earliest stamp and now holds the ticks on time
    // and those caught up; no more ticks than fit it a period apart, plus
    // one, run in one cycle.
    const double room = std::max (at - earliest, period);
    const double count = std::min (std::floor (overdue / period), std::floor (2.0 * room / period)) + 1.0;
    const double gap = std::min (period, room / count);
    double stamp = earliest - gap;
    for (int i = 0; i < static_cast<int> (count); ++i)
    {
        if (i > 0 && ! followSource (origin))
            return;
        stamp = std::max (nextTickTime, stamp + gap);
        if (! stampedClockStep (at, origin + stamp))
            return;
    }
}

void SequencerClockThread::endCycleService()
{
    if (! servedByCycles.exchange (false, std::memory_order_acq_rel))
        return;
    // Under the mutex, so the thread cannot be between its look at the flag
    // and its wait; but a process cycle never waits for it. The thread holds
    // it only for that look: a few tries nearly always find it free, and
    // otherwise the thread's next look is due within the stop margin.
    constexpr int tries = 64;
    for (int i = 0; i < tries; ++i)
    {
        if (mutex.try_lock())
        {
            wakeEvent.notify_all();
            mutex.unlock();
            return;
        }
    }
    wakeEvent.notify_all();
}

double SequencerClockThread::cyclesStopCountedAt() const
{
    const double gap = std::max (longestCycleGap, 4.0 * servingCycleSeconds.load (std::memory_order_relaxed));
    return lastServingCycle.load (std::memory_order_relaxed) + gap;
}

bool SequencerClockThread::isServedByCycles() const
{
    return servedByCycles.load (std::memory_order_acquire) && hiResSeconds() < cyclesStopCountedAt();
}

bool SequencerClockThread::noteIdle()
{
    if (! clockIdle())
        return false;
    idleSeen = true;
    return true;
}

void SequencerClockThread::leaveIdle (double at)
{
    if (! idleSeen)
        return;
    skipIdleTicks (at);
    idleSeen = false;
}

// One look under the lock per round of the thread.
bool SequencerClockThread::nextWakeUnlessIdle (double previousCall, double& wakeAt)
{
    const std::lock_guard<std::mutex> lock (stepLock);
    if (noteIdle())
        return false;
    wakeAt = nextClockWake (previousCall);
    return true;
}

void SequencerClockThread::stepOnThread (double call)
{
    const std::lock_guard<std::mutex> lock (stepLock);
    if (noteIdle())
        return;
    leaveIdle (call);
    clockStep (call, origin);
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
    const auto delay = std::max (timelineStill ? stillTimelineWait : 0.0, seconds - now());
    wakeEvent.wait_until (lock, std::chrono::steady_clock::now() + toDuration (delay), [this] { return stopping; });
    return ! stopping;
}

// While stopped, until playback starts: a server gone meanwhile is noticed
// then. While playing, until the cycles would count as stopped (each cycle
// moves that moment on, so the thread wakes about once a gap).
bool SequencerClockThread::sleepWhileCyclesServe (bool idle)
{
    std::unique_lock<std::mutex> lock (mutex);
    const auto ended = [this, idle]
    {
        return stopping || (idle && woken) || ! servedByCycles.load (std::memory_order_acquire);
    };
    if (idle)
        wakeEvent.wait (lock, ended);
    else
        wakeEvent.wait_for (lock, toDuration (cyclesStopCountedAt() - hiResSeconds() + takeOverMargin), ended);
    woken = false;
    return ! stopping;
}

void SequencerClockThread::run()
{
    requestRealtimeScheduling();
    double previousCall = -1.0;
    bool timelineStill = false;
    for (;;)
    {
        double wakeAt = 0.0;
        const bool idle = ! nextWakeUnlessIdle (previousCall, wakeAt);
        if (isServedByCycles())
        {
            if (! sleepWhileCyclesServe (idle))
                return;
            previousCall = -1.0;
            continue;
        }
        if (idle)
        {
            if (! sleepUntilWoken())
                return;
            previousCall = -1.0;
            continue;
        }
        if (! sleepUntil (wakeAt, timelineStill))
            return;
        if (isServedByCycles())
            continue;
        // Between two calls lies a wait of at least the shortest wake
        // interval: a timeline that did not move meanwhile stands still.
        const double call = now();
        timelineStill = call == previousCall;
        previousCall = call;
        stepOnThread (call);
    }
}
