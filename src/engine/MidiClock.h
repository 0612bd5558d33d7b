#pragma once

#include <atomic>
#include <cstdint>

// MIDI clock output: Timing Clock at 24 per quarter note while playing, the
// song position of Tr1 with Continue on every start, a resend of the
// position when Tr1 wraps or jumps, and Stop. Nothing is sent while the
// controller is script-controlled. MIDI Start is never sent. When Velka
// leads the audio server's transport ("JACK Timebase Master"), the song
// position of each start locates and rolls it, and a stop stops it.

// Set while the controller is script-controlled (its pad tables say so):
// then no clock message goes out.
extern std::atomic<bool> midiClockMuted;

// Ticks since the last clock message (clock thread).
extern std::uint8_t clockDivider;
// The last song position was not on a MIDI beat and is retried (clock thread).
extern int sppPending;

// The clock part of a playing tick, after the next steps are normalised.
void midiClockStep();

// The song position of Tr1's next step in MIDI beats (sixteenths), Sync
// Offset included; false when it is not on a MIDI beat.
bool songPositionOfNextStep (std::int64_t& position);

// Sends the song position of Tr1's next step; false (nothing sent) when that
// position is not on a MIDI beat.
bool sendSongPosition();

// MIDI Stop to the clock output when clock output is on and the controller
// is not script-controlled; stops the audio server's transport when Velka
// leads it.
void sendClockStop();
