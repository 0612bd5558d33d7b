#pragma once

#include <cstdint>

// The pieces of pad dispatch shared by the pad input files.

// Routes one event to the handler the current mode gives the pad (255 with a
// note: an external key).
void dispatchPadEvent (std::uint8_t pad, std::uint8_t note, int event);

// The per-pad bookkeeping of a release.
void recordRelease (std::uint8_t pad);

// "Play", "Shift", "Loop" and "Mode" (pads 72-75).
void controlPadEvent (std::uint8_t pad, int event);

// Track and block pads (64-71), by topRowMode.
void topRowPadEvent (std::uint8_t pad, int event);

// What pads 64-71 do in Main mode, from the edit state.
void updateTopRowMode();
