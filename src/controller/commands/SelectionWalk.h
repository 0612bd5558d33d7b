#pragma once

#include <cstdint>

// The selection of the current track, walked from its anchor: step
// (anchor + i) mod length for i = 0, 1, ... up to the first step outside the
// selection (a selection whose end is before its anchor wraps past the end
// of the track).

// Number of steps of the track the step pads show: 32 per block in use.
int trackLength();

// Number of steps the walk visits, 0 without a selection.
int selectionSize();

// Step i of the walk.
std::uint8_t selectionStep (int i);

// The end lies before the anchor.
bool selectionWraps();

// No selection any more, and the step pads are idle (no step preview).
void endSelection();
