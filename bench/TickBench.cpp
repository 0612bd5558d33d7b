// The cost of one playback tick: a busy sequence while playing, and a
// stopped sequencer.

#include "BusySequence.h"
#include "NullHost.h"

#include "engine/Playback.h"

#include <benchmark/benchmark.h>

namespace
{
void tickBusy (benchmark::State& state)
{
    NullHost nullHost;
    setHost (&nullHost);
    prepareBusySequence();
    routing[0] = 1;
    routing[1] = 2;
    routing[2] = 3;
    routing[3] = 6;
    togglePlay();
    for (auto _ : state)
        tick();
    togglePlay();
    setHost (nullptr);
}

void tickIdle (benchmark::State& state)
{
    NullHost nullHost;
    setHost (&nullHost);
    prepareBusySequence();
    for (auto _ : state)
        tick();
    setHost (nullptr);
}
} // namespace

BENCHMARK (tickBusy);
BENCHMARK (tickIdle);
