#pragma once

// MIDI Stop to the clock output when clock output is on and the controller
// is not script-controlled.
void sendClockStop();
