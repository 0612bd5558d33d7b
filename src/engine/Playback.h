#pragma once

#include "engine/SequenceData.h"

#include <atomic>
#include <cstdint>

// Playback state. Values that the message thread hands to the tick (or reads
// while the tick writes them) are atomics; the rest belongs to one thread.
extern std::atomic<int> playing;
extern std::atomic<std::uint8_t> nextStep[numTracks];
extern std::atomic<std::uint8_t> loopFirst[numTracks];
extern std::atomic<std::uint8_t> loopLast[numTracks];

void tick();
void togglePlay();
void cueStep (std::uint8_t step, std::uint8_t track);
void releaseTrackNotes (std::uint8_t track);
void resetPlayback (int resume);
void initialiseSequencer();
