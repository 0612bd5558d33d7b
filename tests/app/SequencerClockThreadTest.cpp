#include "HandFrameSource.h"

#include "clock/SequencerClockThread.h"
#include "engine/Host.h"
#include "engine/Playback.h"
#include "engine/SequenceData.h"
#include "engine/SequencerClock.h"
#include "midi/Timeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The voluntary context switches of this process's thread of that name so
// far, or -1 when there is none.
long voluntarySwitchesOf (const std::string& threadName)
{
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream comm (task.path() / "comm");
        std::string name;
        std::getline (comm, name);
        if (name != threadName)
            continue;
        std::ifstream status (task.path() / "status");
        for (std::string line; std::getline (status, line);)
            if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                return std::stol (line.substr (line.find (':') + 1));
    }
    return -1;
}

// A JACK server that stalls while the sequence plays holds the timeline just
// short of a tick that is nearly due: the clock thread must not look again
// every millisecond until the frames move on, and must go on once they do.
TEST (SequencerClockThreadTest, AStillTimelineIsNotPolledEveryMillisecond)
{
    HandFrameSource source;
    timeline::setFrameSource (&source);
    const double origin = timeline::now();
    // Within a millisecond of the first tick, yet too early for it.
    source.advance (firstTickTime - earlyTolerance - 0.0002);

    nextTickTime = firstTickTime;
    SequencerClockThread clock (origin);
    clock.start();
    playing.store (1);
    clock.wake();
    std::this_thread::sleep_for (std::chrono::milliseconds (50));

    const long before = voluntarySwitchesOf ("SequencerClock");
    ASSERT_GE (before, 0);
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    const long wakes = voluntarySwitchesOf ("SequencerClock") - before;
    // A wake-up every 5 ms gives about 100; every millisecond, about 500.
    EXPECT_LT (wakes, 200);

    // The frames move on: the tick runs, and the one after it sees the stop.
    source.advance (0.001);
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    playing.store (0);
    source.advance (tickPeriod());
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    clock.stop();
    timeline::releaseFrameSource (&source);
    EXPECT_NEAR (nextTickTime, firstTickTime + 2 * tickPeriod(), 1.0e-9);
    EXPECT_TRUE (clockIdle());
    nextTickTime = firstTickTime;
}

// Keeps the stamp of every MIDI timing clock message, from whichever thread
// the tick ran on, how late it ran and in which phase of the test.
class ClockStampHost final : public SilentHost
{
public:
    struct Stamp
    {
        double time, lateness;
        int phase;
    };

    void sendClock (const OutMessage& m) override
    {
        if (m.length() != 1 || m.data()[0] != 0xf8)
            return;
        const std::lock_guard<std::mutex> lock (mutex);
        stamps.push_back ({ m.time, timeline::now() - m.time, phase.load() });
    }
    void wakeClock() override { clock->wake(); }

    SequencerClockThread* clock = nullptr;
    std::atomic<int> phase { 0 };
    std::mutex mutex;
    std::vector<Stamp> stamps;
};

// Stands in for an audio server's process thread: serves the clock every
// five milliseconds while `serving` is set.
class CycleStandIn
{
public:
    explicit CycleStandIn (SequencerClockThread& c) : clock (c), thread ([this] { run(); }) {}
    ~CycleStandIn()
    {
        finished.store (true);
        thread.join();
    }

    std::atomic<bool> serving { false };

private:
    static constexpr double cycleSeconds = 0.005;

    void run()
    {
        while (! finished.load())
        {
            if (serving.load())
                clock.serveFromCycle (static_cast<int> (cycleSeconds / minimumWakeInterval), cycleSeconds);
            std::this_thread::sleep_for (std::chrono::duration<double> (cycleSeconds));
        }
    }

    SequencerClockThread& clock;
    std::atomic<bool> finished { false };
    std::thread thread;
};

// The ticks move between the cycles and the thread as the cycles end their
// service, take it up again and stop coming without a word (a server gone):
// every tick runs once, on its grid, and while the cycles serve, the thread
// hardly wakes. Playback starts while the cycles serve: the ticks that fell
// due while stopped are skipped, not run late in a burst.
TEST (SequencerClockThreadTest, EveryTickRunsOnceWhetherTheCyclesOrTheThreadServeTheClock)
{
    using namespace std::chrono_literals;
    bpm = 120;
    timeBase = 48;
    ticksPerClock = 2;
    syncOn = 1;
    nextTickTime = firstTickTime;

    ClockStampHost stampHost;
    setHost (&stampHost);
    SequencerClockThread clock (timeline::now() - firstTickTime);
    stampHost.clock = &clock;
    clock.start();
    CycleStandIn cycles (clock);
    // Stopped for a while (the first tick fell due at once), then playing.
    cycles.serving = true;
    std::this_thread::sleep_for (200ms);
    togglePlay();
    std::this_thread::sleep_for (100ms);
    EXPECT_TRUE (clock.isServedByCycles());
    const long before = voluntarySwitchesOf ("SequencerClock");
    std::this_thread::sleep_for (500ms);
    // About 48 ticks ran meanwhile; the thread looked once or twice.
    EXPECT_LT (voluntarySwitchesOf ("SequencerClock") - before, 20);

    cycles.serving = false;
    stampHost.phase = 1;
    clock.endCycleService();
    EXPECT_FALSE (clock.isServedByCycles());
    std::this_thread::sleep_for (300ms);

    stampHost.phase = 2;
    cycles.serving = true;
    std::this_thread::sleep_for (300ms);
    stampHost.phase = 3;
    cycles.serving = false;
    std::this_thread::sleep_for (800ms);
    EXPECT_FALSE (clock.isServedByCycles());

    togglePlay();
    std::this_thread::sleep_for (50ms);
    clock.stop();
    setHost (nullptr);
    syncOn = 0;
    nextTickTime = firstTickTime;

    const std::lock_guard<std::mutex> lock (stampHost.mutex);
    const auto& stamps = stampHost.stamps;
    // 2.1 s of playing at 48 clocks a second.
    ASSERT_GT (stamps.size(), 70u);
    for (std::size_t i = 1; i < stamps.size(); ++i)
        ASSERT_NEAR (stamps[i].time - stamps[i - 1].time, 2 * tickPeriod(), 1.0e-9) << "clock " << i;

    // Once the cycles end their service the thread takes over at once; when
    // they just stop coming, within a gap and a look.
    int lastPhaseClocks = 0;
    for (const auto& stamp : stamps)
    {
        if (stamp.phase <= 1)
            EXPECT_LT (stamp.lateness, 0.03) << "phase " << stamp.phase << " at " << stamp.time;
        if (stamp.phase == 3)
            ++lastPhaseClocks;
    }
    EXPECT_GT (lastPhaseClocks, 25); // of about 38 due
}
} // namespace
