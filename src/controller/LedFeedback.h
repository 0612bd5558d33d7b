#pragma once

// Pad colours: the blink pass and the countdown of forced colours, both run
// by the user-interface pass every 100 ms.
void blinkPass();
void overlayCountdownPass();

// Forgets the colours last sent to the pads and has the next frame sent
// whole; used when the controller output is (re)opened.
void requestFullLedRefresh();
