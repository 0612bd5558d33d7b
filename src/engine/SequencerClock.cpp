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
constexpr double never = -std::numeric_limits<double>::infinity();
// When the last tick of the followed run went out, on the host's clock: its
// stamp, or the moment it ran if it was overdue (see clockStep).
double lastTickOut = never;
// Ticks late for the source's line catch up at most this much faster than
// the line: a tick never goes out closer than this many of the line's tick
// periods after the one before, so neither the clock out nor the notes
// bunch up after a clock that came late.
constexpr double shortestTickGap = 0.5;

// The time of the clock step's latest call and of the call before it at an
// earlier time, since the origin.
double thisCall = never;
double callBefore = never;

void noteCall (double now)
{
    if (now == thisCall)
        return;
    // A clock set back (started afresh) has no call before.
    callBefore = now > thisCall ? thisCall : never;
    thisCall = now;
}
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
        lastTickOut = never;
    }
    const double due = line.dueTime (followedTicks);
    nextTickTime = std::max (due, lastTickOut + shortestTickGap * line.tickSeconds) - origin;
    return due <= line.holdAfter;
}

bool clockStep (double now, double origin)
{
    noteCall (now);
    if (! followSource (origin))
        return false;
    // A tick due already at the call before did not wait for a call: the
    // source held it back or moved it back, and what it sends goes out now,
    // however early its stamp. One due since then goes out at its stamp.
    const bool overdue = nextTickTime < callBefore;
    const bool ran = stampedClockStep (now, origin + nextTickTime);
    if (ran)
    {
        if (overdue)
            lastTickOut = origin + now;
        followSource (origin);
    }
    return ran;
}

bool stampedClockStep (double now, double stamp)
{
    if (now < nextTickTime - earlyTolerance)
        return false;

    setScheduledTickTime (stamp);
    tick();
    setScheduledTickTime (-1.0);

    lastTickOut = stamp;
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
