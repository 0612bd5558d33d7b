#pragma once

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
