/*
 * Measures the per-call cost of getStepLength and getStepStatus by calling each over every step of
 * every track of a filled sequence, and reports calls per second.
 */
#include "engine/Host.h"
#include "engine/SequenceData.h"

#include <benchmark/benchmark.h>

namespace
{
// Fills every track with four blocks, step time 4 and swing 7, with Tripret 0 on even tracks and 1
// on odd ones, and one note per step: step 25 gets pitch 49 in slot 25 % notesPerStep.
void prepareBusySequence()
{
    clearSequenceData();
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        setBlocks (t, 4);
        trackProps[t].StepTime = 4;
        trackProps[t].Tripret = t % 2;
        trackProps[t].SwingValue = 7;
        for (int s = 0; s < numSteps; ++s)
            steps[t][s].Note[s % notesPerStep] = static_cast<std::uint8_t> (48 + s % 24);
    }
}

void getStepLengthAllSteps (benchmark::State& state)
{
    prepareBusySequence();
    for (auto _ : state)
        for (std::uint8_t t = 0; t < numTracks; ++t)
            for (int s = 0; s < numSteps; ++s)
                benchmark::DoNotOptimize (getStepLength (t, static_cast<std::uint8_t> (s), false));
    // One item is one call: each iteration makes numTracks times numSteps of them.
    state.SetItemsProcessed (state.iterations() * numTracks * numSteps);
}

void getStepStatusAllSteps (benchmark::State& state)
{
    prepareBusySequence();
    for (auto _ : state)
        for (std::uint8_t t = 0; t < numTracks; ++t)
            for (int s = 0; s < numSteps; ++s)
                benchmark::DoNotOptimize (getStepStatus (t, static_cast<std::uint8_t> (s)));
    state.SetItemsProcessed (state.iterations() * numTracks * numSteps);
}
} // namespace

BENCHMARK (getStepLengthAllSteps);
BENCHMARK (getStepStatusAllSteps);
