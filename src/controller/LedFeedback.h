#pragma once

// Pad colours: the blink pass and the countdown of forced colours, both run
// by the user-interface pass every 100 ms.
void blinkPass();
void overlayCountdownPass();
