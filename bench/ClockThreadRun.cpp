// Runs the sequencer clock as the application does, on the framework's 1 ms
// high-resolution timer thread with its high-resolution time, for ten
// seconds at 120 bpm and time base 48, playing the busy sequence, and prints
// how many ticks ran per second and how evenly they came.

#include "BusySequence.h"
#include "CountingHost.h"

#include "engine/Playback.h"
#include "engine/SequencerClock.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
double hiResSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

// The clock step on the high-resolution timer's thread, recording when each
// tick ran and how late it was against its schedule.
class ClockTimer final : public juce::HighResolutionTimer
{
public:
    ClockTimer()
    {
        tickTimes.reserve (2000);
        lateness.reserve (2000);
    }

    void hiResTimerCallback() override
    {
        const double now = hiResSeconds() - origin;
        const double due = nextTickTime;
        if (clockStep (now, origin))
        {
            tickTimes.push_back (now);
            lateness.push_back (now - due);
        }
    }

    const double origin = hiResSeconds();
    std::vector<double> tickTimes;
    std::vector<double> lateness;
};

struct Figures
{
    double mean = 0, spread = 0, smallest = 0, largest = 0;
};

Figures describe (const std::vector<double>& values)
{
    Figures f;
    if (values.empty())
        return f;
    for (double v : values)
        f.mean += v;
    f.mean /= static_cast<double> (values.size());
    for (double v : values)
        f.spread += (v - f.mean) * (v - f.mean);
    f.spread = std::sqrt (f.spread / static_cast<double> (values.size()));
    const auto [lo, hi] = std::minmax_element (values.begin(), values.end());
    f.smallest = *lo;
    f.largest = *hi;
    return f;
}
} // namespace

int main()
{
    constexpr double runSeconds = 10.0;

    CountingHost countingHost;
    setHost (&countingHost);
    prepareBusySequence();
    bpm = 120;
    timeBase = 48;
    togglePlay();

    nextTickTime = 0.0;
    ClockTimer timer;
    timer.startTimer (1);
    juce::Thread::sleep (static_cast<int> (runSeconds * 1000.0));
    timer.stopTimer();
    const auto& tickTimes = timer.tickTimes;
    auto lateness = timer.lateness;

    togglePlay();
    setHost (nullptr);

    std::vector<double> intervals;
    for (std::size_t i = 1; i < tickTimes.size(); ++i)
        intervals.push_back ((tickTimes[i] - tickTimes[i - 1]) * 1000.0);
    for (auto& l : lateness)
        l *= 1000.0;

    const auto gap = describe (intervals);
    const auto late = describe (lateness);
    std::printf ("high-resolution timer thread, 1 ms period, %.0f s at 120 bpm, time base 48 (due every %.4f ms)\n",
                 runSeconds, 60000.0 / (120.0 * 48.0));
    std::printf ("ticks: %zu, %.2f per second\n", tickTimes.size(), static_cast<double> (tickTimes.size()) / runSeconds);
    std::printf ("interval ms: mean %.4f, spread (std dev) %.4f, min %.4f, max %.4f\n",
                 gap.mean, gap.spread, gap.smallest, gap.largest);
    std::printf ("lateness against the schedule ms: mean %.4f, spread %.4f, min %.4f, max %.4f\n",
                 late.mean, late.spread, late.smallest, late.largest);
    return 0;
}
