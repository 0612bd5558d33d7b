#include "engine/Playback.h"

std::atomic<int> playing { 0 };
std::atomic<std::uint8_t> nextStep[numTracks] {};
std::atomic<std::uint8_t> loopFirst[numTracks] {};
std::atomic<std::uint8_t> loopLast[numTracks] {};

// The playback engine arrives with its own issue; until then these keep
// their final names and signatures and do nothing.
void tick() {}
void togglePlay() {}
void cueStep (std::uint8_t, std::uint8_t) {}
void releaseTrackNotes (std::uint8_t) {}
void resetPlayback (int) {}
void initialiseSequencer() {}
