#pragma once

// The step-time magnification of the selected steps as the top-row pads
// show it: the numerator's pads Green from the left, the denominator Amber
// from the right (2: two pads, 3: three, 4: four). Nothing, with magMixed
// set, when the selected steps do not all share the anchor's value.
// `topRow` receives the colours of pads 64-71.
void magnificationTopRow (int* topRow);

// In Main mode's key area: the magnification being set from the top row
// (10 x numerator + denominator), or the length of a range being selected
// with two step pads (pad 62 Amber when a fraction remains). False when
// neither is in progress and the key pads show notes.
bool drawStepTimeOnKeys();
