#include "RecordingHost.h"

#include "engine/SequenceData.h"
#include "engine/SequencerClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Drives the clock step with a simulated 1 ms timer and records when ticks ran.
struct ClockRun
{
    std::vector<double> tickTimes;
    std::vector<double> dueTimes;

    void callback (double now)
    {
        const double due = nextTickTime;
        if (clockStep (now, 0.0))
        {
            tickTimes.push_back (now);
            dueTimes.push_back (due);
        }
    }

    void run (double from, double to, double period = 0.001)
    {
        for (double t = from; t < to; t += period)
            callback (t);
    }
};

class SequencerClockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nextTickTime = firstTickTime;
        bpm = 120;
        timeBase = 48;
    }

    RecordingHost recorder;
};

TEST_F (SequencerClockTest, FirstTickComesAboutOneSecondAfterTheOrigin)
{
    ClockRun run;
    run.run (0.0, 1.0005);
    ASSERT_EQ (run.tickTimes.size(), 1u);
    EXPECT_GE (run.tickTimes[0], 0.9995);
}

TEST_F (SequencerClockTest, DefaultsGiveNinetySixTicksPerSecondNeverMoreThanHalfAMillisecondEarly)
{
    ClockRun run;
    run.run (0.0, 11.0003, 0.00097); // a timer slightly off its period
    const auto inWindow = std::count_if (run.tickTimes.begin(), run.tickTimes.end(),
                                         [] (double t) { return t >= 1.0 - earlyTolerance && t < 11.0 - earlyTolerance; });
    EXPECT_EQ (inWindow, 960);
    for (size_t i = 0; i < run.tickTimes.size(); ++i)
        EXPECT_GE (run.tickTimes[i], run.dueTimes[i] - earlyTolerance - 1e-12);
    EXPECT_NEAR (tickPeriod(), 0.0104167, 1e-6);
}

TEST_F (SequencerClockTest, TempoChangeTakesEffectFromTheNextIncrement)
{
    ClockRun run;
    run.run (0.0, 1.2);
    const auto before = run.dueTimes.size();
    bpm = 60;
    run.run (1.2, 1.5);
    ASSERT_GT (run.dueTimes.size(), before + 3);
    const double lastFast = run.dueTimes[before - 1] - run.dueTimes[before - 2];
    const double bridge = run.dueTimes[before] - run.dueTimes[before - 1];
    const double slow = run.dueTimes[before + 2] - run.dueTimes[before + 1];
    EXPECT_NEAR (lastFast, 60.0 / (48 * 120), 1e-9);
    EXPECT_NEAR (bridge, 60.0 / (48 * 120), 1e-9); // the increment already made is kept: no jump
    EXPECT_NEAR (slow, 2 * lastFast, 1e-9);
}

TEST_F (SequencerClockTest, AStalledTimerWorksOffMissedTicksOnePerCallback)
{
    ClockRun run;
    run.run (0.0, 1.1);
    const auto before = run.tickTimes.size();
    // The thread stalls for 50 ms: five ticks fell due meanwhile. They are
    // worked off one per callback, not all at once.
    for (int i = 0; i < 5; ++i)
    {
        run.callback (1.150 + i * 0.001);
        EXPECT_EQ (run.tickTimes.size(), before + i + 1);
    }
    run.callback (1.155); // caught up: the next tick is not due yet
    EXPECT_EQ (run.tickTimes.size(), before + 5);

    run.run (1.160, 2.0);
    // The schedule is absolute: by now the clock has caught up with the missed ticks.
    EXPECT_NEAR (nextTickTime - 2.0, 0.0, tickPeriod() + 0.001);
}

TEST_F (SequencerClockTest, TooShortPeriodsRunOneTickPerCallback)
{
    timeBase = 960; // 0.52 ms per tick at 120 bpm
    ClockRun run;
    run.run (0.0, 2.0);
    const auto ticks = std::count_if (run.tickTimes.begin(), run.tickTimes.end(), [] (double t) { return t >= 1.0; });
    EXPECT_NEAR (static_cast<double> (ticks), 1000.0, 2.0);
    EXPECT_LT (nextTickTime, 2.0);
}

TEST_F (SequencerClockTest, MessagesOfATickCarryItsScheduledTime)
{
    EXPECT_LT (makeMessage (0x90, 60, 100, 3).time, 0.0);
    setScheduledTickTime (12.5);
    EXPECT_DOUBLE_EQ (makeMessage (0x90, 60, 100, 3).time, 12.5);
    setScheduledTickTime (-1.0);
}
} // namespace
