#pragma once

#include "engine/SequenceData.h"

#include <atomic>
#include <cstdint>

// What the tick did, for the threads that show it. The tick alone writes it,
// lock-free; readers keep the tick numbers they saw last and compare. Each
// tick number is stored last (release) after the value it stands for.
struct TrackReport
{
    std::atomic<std::uint8_t> step { 0 };          // the step begun at the last boundary
    std::atomic<double> stepTime { -1.0 };         // its scheduled time (negative: now), for a
                                                   // marker that goes out with the step's notes
    std::atomic<std::uint32_t> stepTick { 0 };     // the tick that began it
    std::atomic<std::uint32_t> followTick { 0 };   // the last tick whose block follow moved the current block
    std::atomic<std::uint32_t> markerOffTick { 0 }; // the last tick that took the play-position marker away
};

struct PlayReport
{
    TrackReport tracks[numTracks];
    // Ticks run while playing, counted from 1; 0 is "never".
    std::atomic<std::uint32_t> ticks { 0 };
};

extern PlayReport playReport;
