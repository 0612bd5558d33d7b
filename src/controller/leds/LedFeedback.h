#pragma once

#include "controller/input/PadInput.h"
#include "engine/SequenceData.h"

#include <atomic>
#include <cstdint>

// Pad colours. One thread (the message thread) draws every layer and frame
// and sends them; the cells are atomics because the on-screen controller
// paints from sentColour on its own.
using LedCell = std::atomic<int>;

constexpr int numModes = 5;

// An overlay entry that forces nothing.
constexpr int noOverlay = 4;

// The blink pass and the countdown of forced colours, both run by the
// user-interface pass every 100 ms, in that order.
void blinkPass();
void overlayCountdownPass();

// Clears every LED layer and frame (start-up); the next frame goes out whole.
void clearLedLayers();

// Rebuilds the whole frame for the current mode and sends what changed.
void renderLeds();

// Sends the pads whose colour changed; blinkPhase 0 keeps the alternative
// frame as it is, 1 shows it and 2 hides it.
void sendFrame (int blinkPhase);

// The pads that follow playback, from what the tick reported since the last
// call (engine/PlayReport.h), on the one thread that draws and sends the
// pads: a block follow of the current track ends the step preview and the
// key notes and redraws the step, track and block pads; a step the current
// track began moves the marker and sends the frame, stamped with the step's
// time; a marker the tick took away goes.
void showReportedPlayback();

// Takes everything reported so far as shown (start-up, a new LED state).
void forgetReportedPlayback();

// The current track has begun `step`: moves the position marker, the
// playing key layer and the "Play" pad, and redraws the mode's pads. The
// caller sends the frame.
void playbackStepShown (std::uint8_t step);

// Clears the play-position marker of a track (only the current track has one).
void clearPositionMarker (std::uint8_t track);

// Redraws the step pads of the current block (with the play-position marker
// of the current track while playing), and the track and block pads, of the
// current mode into its frame (also when the playing block changes). The
// caller sends the frame.
void refreshStepPads();
void refreshTrackAndBlockPads();

// Forgets the colours last sent to the pads and has the next frame sent
// whole; used when the controller output is (re)opened and when the colour
// codes change.
void requestFullLedRefresh();

// Base and alternative colour of each pad per operating mode; the
// alternative colour is shown instead of the base while the blink is in its
// "on" phase, where it is not Off.
extern LedCell modeFrame[numModes][numPads];
extern LedCell altFrame[numModes][numPads];

// Colours of pads 64-71 and of the indicator pads 39, 47, 55, 63, computed
// before they are copied into the frame.
extern LedCell extraLayer[numModes][numPads];

// The colour last sent to each pad; the on-screen controller paints from it.
extern LedCell sentColour[numPads];

// 1 while the alternative frame is shown, 2 while it is not.
extern std::atomic<std::uint8_t> altFrameOn;

// Restart the blink cycle (alternative frame shown) on the next pass.
extern int blinkRestart;

// Per-step layers of the current track, filled for the current block: notes
// (Amber), selection or paste preview (Green), play position (Red, or the
// loop range in Green while the loop is shown), and per mode the green
// highlight of the step a held step pad made current (it blinks).
extern LedCell noteLayer[numSteps];
extern LedCell selectionLayer[numSteps];
extern LedCell positionLayer[numSteps];
extern LedCell stepHighlight[numModes][numSteps];

// Flash requests: per pad, and per step of the current track (taken over by
// the next blink pass for the steps of the current block).
void requestFlash (std::uint8_t pad, int colour);
extern int stepFlash[numSteps];

// Colours forced over everything else, noOverlay where none, and the passes
// left before the overlay is cleared.
extern LedCell overlay[numPads];
extern std::uint8_t overlayCountdown;

// Two 3x5 letters over pads 0-39 (lit pixels in `colour`, the rest Off),
// cleared after ten passes except for the quitting word "BY".
void showGlyph (char left, char right, int colour);
void clearOverlay();

// Forces a colour on one pad of the overlay (cleared with the overlay).
void setOverlayPad (std::uint8_t pad, int colour);

// The blink cycle starts again at its first phase on the next pass.
void restartBlink();

// A signed number into pads 0-39 of a picture of 80 pads; a number 0..129
// on the key pads in one of the key layouts (0: property mode, columns 1-6;
// 1: magnification, columns 0-2 and 4-6; 2: range length, columns 0-5).
void drawNumber (int* picture, int value);
void drawKeyNumber (int value, int layout);

// Frames sent since start-up, counted up to 2 (the General Controller's
// start-up pacing reads it).
extern std::atomic<std::uint8_t> framesSent;

// The step-pad rule of Main and Snapshot mode (notes, selection, position)
// into the current mode's frame; Command mode shows it while no command is
// selected. renderLeds draws it before renderCommandModePads, which draws
// over pads 0-39 when a command is chosen.
void drawStepPads();

// The key-pad colours from the held-key, step-note and playing layers, into
// the current mode's frame; Scale mode shows them under its own picture.
void drawKeyLayerPads();
