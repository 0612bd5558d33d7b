#include "engine/SequencerClock.h"

#include "engine/Host.h"
#include "engine/Playback.h"
#include "engine/SequenceData.h"

double nextTickTime = firstTickTime;

double tickPeriod()
{
    const double tb = timeBase.load (std::memory_order_relaxed);
    const double tempo = bpm.load (std::memory_order_relaxed);
    return 60.0 / (tb * tempo);
}

bool clockStep (double now, double origin)
{
    if (now < nextTickTime - earlyTolerance)
        return false;

    setScheduledTickTime (origin + nextTickTime);
    tick();
    setScheduledTickTime (-1.0);

    nextTickTime += tickPeriod();
    return true;
}
