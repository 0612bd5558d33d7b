#include "controller/PadInput.h"

int mode = MainMode;
int editState = Idle;
int padDown[numPads] {};
std::atomic<int> coreReady { 0 };
std::atomic<int> quitRequest { 0 };

// Pad input arrives with its own issue; until then these keep their final
// names and signatures and do nothing.
void clearSelection() {}
void heldPadPass() {}
void handleMidiInput (const MidiInputMessage*, int, MidiInputSource) {}
