#include "controller/LedFeedback.h"

// The pad colours arrive with their own issue; until then these keep their
// final names and signatures and do nothing.
void blinkPass() {}
void overlayCountdownPass() {}
void requestFullLedRefresh() {}
