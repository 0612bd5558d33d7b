#pragma once

#include "engine/Scales.h"
#include "engine/Playback.h"
#include "engine/SequenceData.h"

#include <cstdint>

// The heaviest ordinary load for the tick: four tracks of "1/32" steps with
// six-note chords, ties every fifth step, a wrapping loop on one track,
// swing on another, every probability and ratchet, fit to scale and MIDI clock on, each track routed to
// another kind of destination.
inline void prepareBusySequence()
{
    resetPlayback (0); // stopped, every track at step 0, the sequence cleared
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        setBlocks (t, 4);
        trackProps[t].StepTime = 5;
        for (int s = 0; s < numSteps; ++s)
        {
            auto& step = steps[t][s];
            for (int j = 0; j < notesPerStep; ++j)
                step.Note[j] = static_cast<std::uint8_t> (36 + t * 12 + j * 3 + s % 7);
            step.GateTime = static_cast<std::uint8_t> (s % 4);
            step.MuteTie = s % 5 == 4 ? 1 : 0;
            step.Probability = probabilityLevels[s % 4];
            step.Ratchet = ratchetLevels[(s / 4) % 4];
        }
    }
    trackProps[1].SwingValue = 12;
    trackProps[2].LoopOn = 1;
    trackProps[2].LoopStart = 100;
    trackProps[2].LoopEnd = 20;
    const PlayRange range = playRangeFromLoop (2);
    loopFirst[2] = range.first;
    loopLast[2] = range.last;
    fitToScaleDir = 2;
    syncOn = 1;
    routing[0] = 1;
    routing[1] = 2;
    routing[2] = 3;
    routing[3] = 6;
}
