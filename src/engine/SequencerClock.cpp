#include "engine/SequencerClock.h"

#include "engine/FollowedSchedule.h"
#include "engine/Host.h"
#include "engine/Playback.h"
#include "engine/SequenceData.h"

#include <algorithm>
#include <cmath>
#include <limits>

double nextTickTime = firstTickTime;

namespace
{
// The followed run whose ticks the clock counts, and how many of them ran.
std::uint32_t followedRun = 0;
double followedTicks = 0.0;
double lastTickTime = 0.0; // since the origin, in the followed run
} // namespace

double tickPeriod()
{
    FollowedLine line;
    if (readFollowedLine (line) && line.tickSeconds > 0.0)
        return line.tickSeconds;
    const double tb = timeBase.load (std::memory_order_relaxed);
    const double tempo = bpm.load (std::memory_order_relaxed);
    return 60.0 / (tb * tempo);
}

bool followSource (double origin)
{
    FollowedLine line;
    if (! readFollowedLine (line))
        return true;
    if (line.run != followedRun)
    {
        followedRun = line.run;
        followedTicks = 0.0;
        lastTickTime = std::numeric_limits<double>::lowest();
    }
    const double due = line.dueTime (followedTicks);
    nextTickTime = std::max (due - origin, lastTickTime);
    return due <= line.holdAfter;
}

bool clockStep (double now, double origin)
{
    if (! followSource (origin))
        return false;
    const bool ran = stampedClockStep (now, origin + nextTickTime);
    if (ran)
        followSource (origin);
    return ran;
}

bool stampedClockStep (double now, double stamp)
{
    if (now < nextTickTime - earlyTolerance)
        return false;

    setScheduledTickTime (stamp);
    tick();
    setScheduledTickTime (-1.0);

    lastTickTime = nextTickTime;
    nextTickTime += tickPeriod();
    followedTicks += 1.0;
    return true;
}

bool clockIdle()
{
    return playing.load (std::memory_order_acquire) == 0 && wasPlaying == 0;
}

double nextClockWake (double previousCall)
{
    if (previousCall < 0.0)
        return nextTickTime;
    return std::max (nextTickTime, previousCall + minimumWakeInterval);
}

void skipIdleTicks (double now)
{
    if (now <= nextTickTime)
        return;
    const double period = tickPeriod();
    nextTickTime += (std::floor ((now - nextTickTime) / period) + 1.0) * period;
}
