#pragma once

#include <atomic>

// Set at the end of start-up; held-pad processing waits for it.
extern std::atomic<int> coreReady;

// Set by the controller's quit function; the next user-interface pass quits.
extern std::atomic<int> quitRequest;

void clearSelection();

// The held-pad pass of the user-interface timer, producing Hold events.
void heldPadPass();
