#pragma once

// Fits every stored note in the fit scope in the held direction and
// switches fitting off (key pad 56 while a fit pad is held in Scale mode).
void commitFit();

// Leaving Scale mode with a fit pad held counts as its release.
void releaseFitPads();
