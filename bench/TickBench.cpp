// The cost of one playback tick: a busy sequence while playing, and a
// stopped sequencer.

#include "BusySequence.h"
#include "CountingHost.h"

#include "engine/Playback.h"

#include <benchmark/benchmark.h>

namespace
{
void tickBusy (benchmark::State& state)
{
    CountingHost countingHost;
    setHost (&countingHost);
    prepareBusySequence();
    startPlayback ({});
    for (auto _ : state)
        tick();
    stopPlayback();
    setHost (nullptr);
}

void tickIdle (benchmark::State& state)
{
    CountingHost countingHost;
    setHost (&countingHost);
    prepareBusySequence();
    for (auto _ : state)
        tick();
    setHost (nullptr);
}
} // namespace

BENCHMARK (tickBusy);
BENCHMARK (tickIdle);
