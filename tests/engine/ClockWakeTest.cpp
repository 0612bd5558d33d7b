#include "PlaybackFixture.h"

#include "engine/SequencerClock.h"

#include <cmath>

namespace
{
// The clock thread of the application, simulated: it sleeps while the clock
// is idle, otherwise until the next wake the clock asks for, arriving
// `lateBy` after it; each wake-up runs one clock step.
class ClockWakeTest : public PlaybackFixture
{
protected:
    void SetUp() override
    {
        PlaybackFixture::SetUp();
        nextTickTime = firstTickTime;
        fillTrack (0, 4);
    }

    // Runs the thread until `until` or until it goes to sleep while idle.
    // Returns the time the thread went idle, or `until`.
    double runThread (double until, double lateBy = 0.0)
    {
        for (;;)
        {
            if (clockIdle())
                return previous;
            const double wake = nextClockWake (previous) + lateBy;
            if (wake >= until)
                return until;
            previous = wake;
            wakes.push_back (wake);
            const double due = nextTickTime;
            if (clockStep (wake, 0.0))
            {
                ticks.push_back (wake);
                dueTimes.push_back (due);
            }
        }
    }

    // Playback starts at `at` on the message thread; the sleeping thread wakes.
    void startAt (double at)
    {
        togglePlay();
        if (recorder.clockWakes > 0)
            skipIdleTicks (at);
        previous = at;
    }

    double previous = -1.0;
    std::vector<double> wakes, ticks, dueTimes;
};

TEST_F (ClockWakeTest, StoppedClockSleepsAndAStartWakesItOnTheOriginalGrid)
{
    // Stopped from start-up: the thread never wakes.
    EXPECT_EQ (runThread (5.0), -1.0);
    EXPECT_TRUE (wakes.empty());

    startAt (5.003);
    EXPECT_EQ (recorder.clockWakes, 1);
    runThread (6.003);

    // The first tick is the first point of the absolute grid (1 s + k
    // periods) after the start, and every tick after it keeps to the grid.
    ASSERT_FALSE (ticks.empty());
    const double period = tickPeriod();
    const double firstDue = 1.0 + std::ceil ((5.003 - 1.0) / period) * period;
    EXPECT_NEAR (dueTimes.front(), firstDue, 1e-9);
    for (size_t i = 0; i < ticks.size(); ++i)
    {
        EXPECT_NEAR (dueTimes[i], firstDue + static_cast<double> (i) * period, 1e-9);
        EXPECT_GE (ticks[i], dueTimes[i]);
    }
    // One wake-up per tick, not one per millisecond.
    EXPECT_EQ (wakes.size(), ticks.size());
    EXPECT_EQ (ticks.size(), 96u);

    // After a stop, one more tick sees it; then the thread sleeps again.
    togglePlay();
    const auto ticksAtStop = ticks.size();
    EXPECT_LT (runThread (20.0), 20.0);
    EXPECT_EQ (ticks.size(), ticksAtStop + 1);
}

TEST_F (ClockWakeTest, WakesAreAtLeastAMillisecondApartWhenLateOrWhenTicksAreShorter)
{
    struct Case
    {
        const char* what;
        int base;
        double lateBy;        // once, at the start
        size_t millisecondGaps; // at least this many wakes right after the one before
    };
    const Case cases[] {
        { "a 50 ms stall works off the missed ticks one per wake", 48, 0.050, 4 },
        { "ticks of 0.52 ms come one per wake", 960, 0.0, 150 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SetUp();
        previous = -1.0;
        wakes.clear();
        ticks.clear();
        dueTimes.clear();
        timeBase = static_cast<std::uint16_t> (c.base);

        startAt (2.0);
        runThread (2.0 + tickPeriod() + c.lateBy + 0.0005, c.lateBy);
        runThread (2.2);
        ASSERT_GE (wakes.size(), 10u);
        size_t millisecondGaps = 0;
        for (size_t i = 1; i < wakes.size(); ++i)
        {
            EXPECT_GE (wakes[i] - wakes[i - 1], minimumWakeInterval - 1e-12);
            millisecondGaps += wakes[i] - wakes[i - 1] < minimumWakeInterval + 1e-9 ? 1 : 0;
        }
        EXPECT_GE (millisecondGaps, c.millisecondGaps);
        EXPECT_EQ (ticks.size(), wakes.size());
        togglePlay();
        runThread (3.0);
    }
}
} // namespace
