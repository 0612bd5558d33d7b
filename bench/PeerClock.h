#pragma once

#include "ArrivalRecorder.h"

#include <sys/types.h>

// Starts Debian's jack_midi_clock at `tempo` into one port of the recorder
// and rolls the JACK transport. Returns its process id once its first
// clocks arrive, or -1 (the process stopped) when none came.
pid_t startJackMidiClock (ArrivalRecorder& recorder, std::size_t port, int tempo);
