#pragma once

// The pieces that renderLeds, playbackStepShown and the refresh functions
// put together; each draws into the frame of the current mode.

#include "controller/leds/LedFeedback.h"

#include <cstdint>

// The colour each pad's flash shows now (Off for none), and forgetting every
// flash (start-up).
extern LedCell flashColour[numPads];
void clearFlashes();

// The first step of the current block of the current track.
int firstStepOfBlock();

// Step layers: notes, selection and (while stopped) position, for the
// current block, and the Main-mode highlight of the held step.
void fillStepLayers();

// Key layers and the indicator pads 39, 47, 55, 63 (into extraLayer), then
// the Main-mode key pads with their number displays and the indicators.
void fillKeyLayers();
void clearKeyLayers();
void drawMainKeyPads();

// The playing key layer and its flags, for the step now playing.
void showPlayingStep (std::uint8_t track, std::uint8_t step);

void drawControlPads();
void drawPlayPad();
void drawFunctionPads();
void drawTopRowPads();
void drawSnapshotPads();

// Pads 64-71 from extraLayer into the frame, then the marker of the block
// that is playing when it is not the current block.
void copyTopRowAndPlayBlock();
