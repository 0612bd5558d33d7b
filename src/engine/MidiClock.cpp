#include "engine/MidiClock.h"

// MIDI clock output arrives with the playback issue; until then this keeps
// its final name and signature and sends nothing.
void sendClockStop() {}
