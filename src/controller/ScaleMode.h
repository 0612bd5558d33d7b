#pragma once

#include <cstdint>

// Scale mode: the clock ring and its panels on the step pads, the key pads
// and the fit-to-scale pads 77 and 78.
void scaleStepEvent (std::uint8_t pad, int event);
void scaleKeyEvent (std::uint8_t pad, int event);
void fitPad (std::uint8_t pad, int event);

// Stores the scale type or root, then rebuilds the key layouts of all tracks.
void setScale (int type);
void setRoot (std::uint8_t newRoot);

// After a track change in Scale mode; and leaving Scale mode.
void refreshScaleMode();
void endScaleEditing();

// The Scale-mode picture, drawn into the LED frame by renderLeds.
void renderScaleModePads();
