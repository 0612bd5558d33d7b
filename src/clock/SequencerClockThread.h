#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

// Runs the sequencer clock step on a thread of its own. The thread sleeps
// until the next tick is due (never waking sooner than a millisecond after
// its previous wake-up, or five while the timeline stands still because its
// JACK server stalls) and, while the sequence is stopped, until playback
// starts. It asks for real-time scheduling where the system allows it, so a
// busy machine does not delay the ticks; without it, it says so once in the
// log and runs as an ordinary high-priority thread.
//
// While an audio server's process cycle serves the clock (serveFromCycle),
// the cycle runs the due ticks instead and the thread sleeps until the
// cycles would count as stopped; it takes over as soon as they end their
// service (a server that goes ends it) or, a few milliseconds past that
// moment, when they stop coming. The two never run a tick at once.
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

    // From the process cycle of an audio server whose cycles carry every
    // message a tick sends: runs every tick due by now, each stamped with
    // its own time, unless the thread is running one (then they run in the
    // next cycle). earliestStamp: the earliest time on the timeline whose
    // messages still go out in this cycle at their own frame. Ticks due
    // before it (after a missed cycle or a stall) are stamped later, in
    // order, one tick period apart where that fits before the ticks that
    // are on time, else evenly spread over that room; a cycle runs at most
    // the ticks that fit into it so, and the schedule catches up over the
    // next cycles without skipping any. Never waits and never allocates.
    // cycleSeconds: the cycle's length.
    void serveFromCycle (double cycleSeconds, double earliestStamp);
    // The cycles no longer serve the clock: the thread takes over at once.
    // Any thread; never waits (the thread's wake-up is sent under its mutex
    // when the mutex is free; else its next look, due by the time the cycles
    // would count as stopped, finds the end).
    void endCycleService();
    // Whether the cycles serve the clock now.
    bool isServedByCycles() const;

    // The cycles have stopped coming after this long without one, or four
    // cycles if that is longer.
    static constexpr double longestCycleGap = 0.05;
    // While the cycles serve a playing clock, the thread looks again this
    // long after the moment they would count as stopped: cycles that stop
    // without ending their service are taken over that soon.
    static constexpr double takeOverMargin = 0.002;

private:
    void run() override;
    static void requestRealtimeScheduling();

    // All false when the thread must end.
    bool sleepUntilWoken();
    bool sleepUntil (double seconds, bool timelineStill); // on the clock, since the origin
    bool sleepWhileCyclesServe (bool idle);
    // High-resolution seconds at which the cycles count as stopped.
    double cyclesStopCountedAt() const;
    double now() const;

    // Under stepLock: whether the clock is idle, noted for leaveIdle.
    bool noteIdle();
    // Under stepLock, once the clock is not idle: after an idle spell, moves
    // the schedule past the ticks that fell due meanwhile.
    void leaveIdle (double at);
    // False while the clock is idle; else sets when to call the clock step
    // next.
    bool nextWakeUnlessIdle (double previousCall, double& wakeAt);
    void stepOnThread (double call);
    // Under stepLock: the ticks due by `at`, none stamped before `earliest`
    // (both since the origin).
    void runDueTicks (double at, double earliest);

    // How long the thread waits at least while the timeline stands still:
    // about a JACK period, rather than a wake-up every millisecond.
    static constexpr double stillTimelineWait = 0.005;

    const double origin;
    std::mutex mutex;
    std::condition_variable wakeEvent;
    bool stopping = false;
    bool woken = false;

    std::mutex stepLock; // around every look at and step of the schedule
    bool idleSeen = false;

    std::atomic<bool> servedByCycles { false };
    std::atomic<double> lastServingCycle { 0.0 }; // high-resolution seconds
    std::atomic<double> servingCycleSeconds { 0.0 };
};
