#pragma once

#include <cstdint>

// Property mode: categories and items on the key pads, values and per-step
// views on the step pads.
void propertyKeyEvent (std::uint8_t pad, int event);
void propertyStepEvent (std::uint8_t pad, int event);

// Applies +1, -1, or 0 (refresh the display) to the chosen item; true when
// the value changed.
bool changeProperty (int delta);

// Set while the held steps do not share one step-time magnification.
extern int magMixed;

// Step-time magnification from the top row (pads 64-71) while a step is held.
void magnificationPad (std::uint8_t pad, int event);

// Entering and leaving Property mode.
void startPropertyEditing();
void endPropertyEditing();

// The Property-mode picture, drawn into the LED frame by renderLeds.
void renderPropertyModePads();
