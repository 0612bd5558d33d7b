#pragma once

#include "controller/PadInput.h"

#include <cstdint>

// Pad colours: the blink pass and the countdown of forced colours, both run
// by the user-interface pass every 100 ms.
void blinkPass();
void overlayCountdownPass();

// Clears every LED layer (start-up).
void clearLedLayers();

// Rebuilds the whole frame for the current mode and sends what changed.
void renderLeds();

// Sends the pads whose colour changed; blinkPhase 0 keeps the alternative frame.
void sendFrame (int blinkPhase);

// The current track advanced to a new step (called on the clock thread).
void playbackStepShown();

// Clears the play-position marker of a track.
void clearPositionMarker (std::uint8_t track);

// Refreshes the step pads, and the track and block pads, of the current track.
void refreshStepPads();
void refreshTrackAndBlockPads();
// Forgets the colours last sent to the pads and has the next frame sent
// whole; used when the controller output is (re)opened.
void requestFullLedRefresh();

// The base colour of each pad per operating mode, and the colour last sent
// to each pad (the on-screen controller paints from it).
constexpr int numModes = 5;
extern int modeFrame[numModes][numPads];
extern int sentColour[numPads];

// Flash requests: per pad, and per step of the current track.
void requestFlash (std::uint8_t pad, int colour);
extern int stepFlash[128];

// Two 3x5 letters over the grid until cleared; and clearing them.
void showGlyph (char left, char right, int colour);
void clearOverlay();

// Forces a colour on one pad of the overlay (cleared with the overlay).
void setOverlayPad (std::uint8_t pad, int colour);

// The blink cycle starts again at its first phase on the next pass.
void restartBlink();

// A signed number into pads 0-39 of a picture of 80 pads; a number 0..129
// on the key pads in one of the key layouts.
void drawNumber (int* picture, int value);
void drawKeyNumber (int value, int layout);

// Whole frames sent since start-up, counted up to 2 (the General
// Controller's start-up pacing reads it).
extern std::uint8_t framesSent;
