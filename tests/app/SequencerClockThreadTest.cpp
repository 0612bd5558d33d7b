#include "HandFrameSource.h"

#include "clock/SequencerClockThread.h"
#include "controller/input/PadInput.h"
#include "engine/FollowedSchedule.h"
#include "engine/Host.h"
#include "engine/Playback.h"
#include "engine/SequenceData.h"
#include "engine/SequencerClock.h"
#include "engine/SyncSource.h"
#include "midi/Timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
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

    // Stops serving and ends the service once no cycle can still be serving
    // (a cycle that saw `serving` set has counted itself when the count
    // moves), as the driver ends it after detaching from the server's cycles.
    void endService()
    {
        serving = false;
        const int seen = cyclesRun.load();
        while (cyclesRun.load() == seen)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        clock.endCycleService();
    }

private:
    static constexpr double cycleSeconds = 0.005;

    void run()
    {
        while (! finished.load())
        {
            if (serving.load())
                clock.serveFromCycle (cycleSeconds, timeline::now() - 1.0);
            ++cyclesRun;
            std::this_thread::sleep_for (std::chrono::duration<double> (cycleSeconds));
        }
    }

    SequencerClockThread& clock;
    std::atomic<bool> finished { false };
    std::atomic<int> cyclesRun { 0 };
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

    stampHost.phase = 1;
    cycles.endService();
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

// Plays `seconds` of cycles of `period` frames on a frame source moved by
// hand, serving the clock from each as the JACK driver does, with the frames
// of `stalledCycle` (if any) and `stallFrames` more lost to a stall. Each
// clock's stamp is kept with the first frame of the cycle it ran in (as its
// phase) and turned into the frame it goes out at: that of its time plus the
// output latency.
constexpr double rate = HandFrameSource::rate;

struct CycleRun
{
    int base, tempo;
    std::uint32_t period;
    int stalledCycle = -1;
    std::uint32_t stallFrames = 0;
    // Non-zero: a sync source holds the schedule at this tempo, whatever
    // the tempo setting says.
    int followedTempo = 0;
    // While following: at this cycle the source moves its line this much
    // earlier (a clock that came early, a tick held back for its clock).
    int movedCycle = -1;
    double movedSeconds = 0.0;

    struct Clock
    {
        std::int64_t frame, cycleStart;
    };

    std::vector<Clock> play (double seconds) const
    {
        HandFrameSource source;
        timeline::setFrameSource (&source);
        bpm = static_cast<std::uint16_t> (tempo);
        timeBase = static_cast<std::uint16_t> (base);
        ticksPerClock = static_cast<std::uint8_t> (base / 24);
        syncOn = 1;
        nextTickTime = firstTickTime;
        ClockStampHost stampHost;
        setHost (&stampHost);
        SequencerClockThread clock (timeline::now() - firstTickTime);
        stampHost.clock = &clock;
        FollowedLine line;
        if (followedTempo != 0)
        {
            setSyncSource (syncMidiClock);
            line.anchorTime = timeline::now() + 0.001;
            line.tickSeconds = 60.0 / (base * followedTempo);
            line.holdAfter = line.anchorTime + 3600.0;
            line.run = ++followedRuns;
            publishFollowedLine (line);
            startFollowedPlayback (true, 0, false);
        }
        else
        {
            togglePlay();
        }

        const std::uint32_t latency = period + static_cast<std::uint32_t> (0.002 * rate);
        const std::uint32_t firstFrame = source.frame;
        std::uint32_t start = firstFrame;
        const int cycles = static_cast<int> (seconds * rate / period);
        for (int k = 0; k < cycles; ++k)
        {
            start += period + (k == stalledCycle ? stallFrames : 0);
            source.cycleStart = start;
            source.frame = start + 7; // the cycle woke a little late
            stampHost.phase = static_cast<int> (start - firstFrame);
            if (k == movedCycle)
            {
                line.anchorTime -= movedSeconds;
                publishFollowedLine (line);
            }
            clock.serveFromCycle (period / rate, timeline::cycleStart() - latency / rate);
        }
        if (followedTempo != 0)
        {
            stopFollowedPlayback();
            setSyncSource (syncInternal);
        }
        else
        {
            togglePlay();
        }
        setHost (nullptr);
        syncOn = 0;
        nextTickTime = firstTickTime;

        std::vector<Clock> clocks;
        for (const auto& stamp : stampHost.stamps)
        {
            std::uint32_t frame = 0;
            EXPECT_TRUE (timeline::toFrame (source, stamp.time, frame));
            clocks.push_back ({ static_cast<std::int64_t> (frame + latency - firstFrame), stamp.phase });
        }
        timeline::releaseFrameSource (&source);
        return clocks;
    }

    double clockFrames() const { return 60.0 * rate / (24.0 * (followedTempo != 0 ? followedTempo : tempo)); }

    static inline std::uint32_t followedRuns = 1000;
};

// Every tick due within a cycle runs in it, however many that are, and each
// clock goes out at the frame of its own time: never before the cycle that
// writes it (a late message would be written at that cycle's first frame),
// exactly a clock interval after the one before.
TEST (SequencerClockCycles, EveryDueTickRunsAndGoesOutAtTheFrameOfItsTime)
{
    const CycleRun runs[] = {
        { 960, 120, 128 }, { 960, 120, 1024 }, { 480, 150, 128 }, { 480, 150, 1024 },
        { 96, 999, 64 }, { 960, 999, 256 }, { 24, 1, 2048 },
        // A followed tempo ten times the setting's: the ticks of a cycle
        // are counted by the tempo that times them.
        { 96, 30, 256, -1, 0, 300 },
    };
    for (const auto& run : runs)
    {
        SCOPED_TRACE (testing::Message() << run.base << " at " << run.tempo << " BPM, period " << run.period
                                         << ", following " << run.followedTempo);
        const double seconds = run.tempo < 10 ? 8.0 : 1.0;
        const auto clocks = run.play (seconds);
        // All due in the time played, less the last period and latency.
        const double expected = (seconds * rate - 3.0 * run.period - 96.0) / run.clockFrames();
        ASSERT_GE (static_cast<double> (clocks.size()), expected);
        for (std::size_t i = 0; i < clocks.size(); ++i)
        {
            ASSERT_GE (clocks[i].frame, clocks[i].cycleStart) << "clock " << i << " late";
            if (i > 0)
                ASSERT_NEAR (static_cast<double> (clocks[i].frame - clocks[i - 1].frame), run.clockFrames(), 1.0)
                    << "clock " << i;
        }
    }
}

// A stall that costs the cycles 100 ms: the ticks that fell due meanwhile
// all run, in order and apart, none before the cycle that writes it, and
// the schedule is back on its own grid a few cycles later.
TEST (SequencerClockCycles, TicksLateAfterAStallCatchUpApartAndInOrder)
{
    const CycleRun runs[] = {
        { 48, 120, 256, 20, 4800 }, { 960, 120, 1024, 10, 4800 }, { 960, 120, 128, 40, 4800 },
    };
    for (const auto& run : runs)
    {
        SCOPED_TRACE (testing::Message() << run.base << " at " << run.tempo << " BPM, period " << run.period);
        const auto clocks = run.play (1.0);
        const double expected = (1.0 * rate - 3.0 * run.period - 96.0) / run.clockFrames();
        ASSERT_GE (static_cast<double> (clocks.size()), expected) << "a clock was lost";
        const auto grid = [&] (std::size_t i) { return clocks[0].frame + static_cast<std::int64_t> (std::llround (i * run.clockFrames())); };
        std::size_t late = 0;
        for (std::size_t i = 1; i < clocks.size(); ++i)
        {
            ASSERT_GE (clocks[i].frame, clocks[i].cycleStart) << "clock " << i;
            ASSERT_GT (clocks[i].frame, clocks[i - 1].frame) << "clock " << i << " bunched";
            late += std::llabs (clocks[i].frame - grid (i)) > 1 ? 1 : 0;
        }
        EXPECT_GT (late, 0u) << "the stall made no clock late";
        // Back on the grid at the end.
        EXPECT_NEAR (static_cast<double> (clocks.back().frame - grid (clocks.size() - 1)), 0.0, 1.0);
    }
}

// A followed line that moves earlier leaves the ticks behind it: they catch
// up, but no clock goes out closer than half a clock interval after the one
// before (a device that follows our clock would read a jump in tempo), none
// before the cycle that writes it, and the clocks are on the moved line's
// grid soon after.
TEST (SequencerClockCycles, TicksBehindAFollowedLineCatchUpWithoutBunching)
{
    const CycleRun runs[] = {
        { 48, 120, 256, -1, 0, 120, 40, 0.05 },
        { 48, 120, 1024, -1, 0, 120, 10, 0.05 },
        { 960, 240, 128, -1, 0, 240, 80, 0.03 },
    };
    for (const auto& run : runs)
    {
        SCOPED_TRACE (testing::Message() << run.base << " at " << run.followedTempo << " BPM, period " << run.period);
        const auto clocks = run.play (1.0);
        ASSERT_GE (clocks.size(), 20u);
        for (std::size_t i = 1; i < clocks.size(); ++i)
        {
            ASSERT_GE (clocks[i].frame, clocks[i].cycleStart) << "clock " << i;
            EXPECT_GE (static_cast<double> (clocks[i].frame - clocks[i - 1].frame), 0.5 * run.clockFrames() - 1.0) << "clock " << i;
        }
        const double movedGrid = static_cast<double> (clocks[0].frame) + static_cast<double> (clocks.size() - 1) * run.clockFrames()
                               - run.movedSeconds * rate;
        EXPECT_NEAR (static_cast<double> (clocks.back().frame), movedGrid, 1.0) << "back on the line";
    }
}

// Cycles that stop coming without ending their service (a server that
// hangs, a driver gone): the thread takes the ticks over soon after the
// cycles count as stopped, not at a look that may be half a second away.
// Each round plays on the cycles, then they stop without a word.
TEST (SequencerClockThreadTest, CyclesThatStopWithoutAWordAreTakenOverOnceTheyCountAsStopped)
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
    togglePlay();
    constexpr int rounds = 3;
    for (int round = 1; round <= rounds; ++round)
    {
        stampHost.phase = 2 * round - 1;
        cycles.serving = true;
        std::this_thread::sleep_for (200ms);
        stampHost.phase = 2 * round;
        cycles.serving = false;
        std::this_thread::sleep_for (300ms);
    }
    togglePlay();
    std::this_thread::sleep_for (50ms);
    clock.stop();
    setHost (nullptr);
    syncOn = 0;
    nextTickTime = firstTickTime;

    // The cycles count as stopped 50 ms after the last one (five-millisecond
    // cycles); the clocks due meanwhile run late by at most that and the
    // thread's wake-up. A look every half second would leave some of them
    // up to 0.55 s late.
    const std::lock_guard<std::mutex> lock (stampHost.mutex);
    double latest[rounds + 1] {};
    int clocks[rounds + 1] {};
    for (const auto& stamp : stampHost.stamps)
    {
        if (stamp.phase % 2 != 0 || stamp.phase == 0)
            continue;
        const int round = stamp.phase / 2;
        latest[round] = std::max (latest[round], stamp.lateness);
        ++clocks[round];
    }
    for (int round = 1; round <= rounds; ++round)
    {
        EXPECT_GT (clocks[round], 10) << "round " << round << ": of about 14 due while the cycles were gone";
        EXPECT_LT (latest[round], SequencerClockThread::longestCycleGap + 0.1) << "round " << round;
    }
}
} // namespace
