#include "controller/LedFeedback.h"

// The pad colours arrive with their own issue; until then these keep their
// final names and signatures and do nothing.
void blinkPass() {}
void overlayCountdownPass() {}
void clearLedLayers() {}
void renderLeds() {}
void sendFrame (int) {}
void playbackStepShown() {}
void clearPositionMarker (std::uint8_t) {}
void refreshStepPads() {}
void refreshTrackAndBlockPads() {}
void requestFullLedRefresh() {}

int modeFrame[numModes][numPads] {};
int sentColour[numPads] {};
int stepFlash[128] {};
void requestFlash (std::uint8_t, int) {}
void showGlyph (char, char, int) {}
void clearOverlay() {}
void setOverlayPad (std::uint8_t, int) {}
void restartBlink() {}
void drawNumber (int*, int) {}
void drawKeyNumber (int, int) {}
std::uint8_t framesSent = 0;
