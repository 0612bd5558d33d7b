// Runs the sequencer clock on a real 1 ms timer thread for ten seconds at
// 120 bpm and time base 48, playing the busy sequence, and prints how many
// ticks ran per second and how evenly they came.

#include "BusySequence.h"
#include "CountingHost.h"

#include "engine/Playback.h"
#include "engine/SequencerClock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point origin)
{
    return std::chrono::duration<double> (Clock::now() - origin).count();
}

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

    std::vector<double> tickTimes;
    std::vector<double> lateness;
    tickTimes.reserve (2000);
    lateness.reserve (2000);

    nextTickTime = 0.0;
    std::thread timer ([&]
    {
        const auto origin = Clock::now();
        auto wake = origin;
        while (true)
        {
            wake += std::chrono::milliseconds (1);
            std::this_thread::sleep_until (wake);
            const double now = secondsSince (origin);
            if (now >= runSeconds)
                break;
            const double due = nextTickTime;
            if (clockStep (now, 0.0))
            {
                tickTimes.push_back (now);
                lateness.push_back (now - due);
            }
        }
    });
    timer.join();

    togglePlay();
    setHost (nullptr);

    std::vector<double> intervals;
    for (std::size_t i = 1; i < tickTimes.size(); ++i)
        intervals.push_back ((tickTimes[i] - tickTimes[i - 1]) * 1000.0);
    for (auto& l : lateness)
        l *= 1000.0;

    const auto gap = describe (intervals);
    const auto late = describe (lateness);
    std::printf ("real 1 ms timer thread, %.0f s at 120 bpm, time base 48 (due every %.4f ms)\n",
                 runSeconds, 60000.0 / (120.0 * 48.0));
    std::printf ("ticks: %zu, %.2f per second\n", tickTimes.size(), static_cast<double> (tickTimes.size()) / runSeconds);
    std::printf ("interval ms: mean %.4f, spread (std dev) %.4f, min %.4f, max %.4f\n",
                 gap.mean, gap.spread, gap.smallest, gap.largest);
    std::printf ("lateness against the schedule ms: mean %.4f, spread %.4f, min %.4f, max %.4f\n",
                 late.mean, late.spread, late.smallest, late.largest);
    return 0;
}
