#include "engine/SequencerClock.h"

#include "engine/Host.h"
#include "engine/Playback.h"
#include "engine/SequenceData.h"

#include <algorithm>
#include <cmath>

double nextTickTime = firstTickTime;

double tickPeriod()
{
    const double tb = timeBase.load (std::memory_order_relaxed);
    const double tempo = bpm.load (std::memory_order_relaxed);
    return 60.0 / (tb * tempo);
}

bool clockStep (double now, double origin)
{
    return stampedClockStep (now, origin + nextTickTime);
}

bool stampedClockStep (double now, double stamp)
{
    if (now < nextTickTime - earlyTolerance)
        return false;

    setScheduledTickTime (stamp);
    tick();
    setScheduledTickTime (-1.0);

    nextTickTime += tickPeriod();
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
