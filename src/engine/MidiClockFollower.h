#pragma once

#include <cstdint>

// Follows the MIDI clock of the "Sync MIDI In" port. The tempo comes from the
// incoming Timing Clocks (24 per quarter note): a straight line fitted through
// the last beat of clocks smooths the jitter of a MIDI interface, and a clock
// far off that line twice in a row (a tempo change) starts the fit afresh, so
// a new tempo is followed within a beat. Each clock re-aligns the schedule's
// phase to the fitted line: the ticks between two clocks are placed by the
// tempo, and nothing drifts.
//
// Start plays from the start positions, Song Position then Continue from that
// position (the inverse of our own song position out, Sync Offset included),
// Stop stops; playback starts at the first clock after Start or Continue. When
// the clock stops arriving, the schedule holds: at most a clock and a half
// plays on, and the notes end.
//
// While following, the Play pad (and Return, and the script's start) stops
// playback, and starts it again at the next bar of the incoming clock (every
// 96 clocks counted from the song position) while the clock runs; while the
// clock is stopped, the next Start or Continue starts playback anyway.

// The input thread of the port: one message, heard at `heardAt` seconds on
// the timeline. Anything but Timing Clock, Start, Continue, Stop and Song
// Position is ignored.
void followMidiClockMessage (const std::uint8_t* bytes, int size, double heardAt);

// The message thread, every user-interface pass: notices a clock that stopped
// arriving (the notes of a held playback end) and shows the followed tempo as
// the nearest whole BPM.
void midiClockFollowerPass (double now);

// The Play pad while following.
void toggleFollowedPlay();

// Forgets every clock seen and lets go of the schedule.
void resetMidiClockFollower();

struct MidiClockFollowerState
{
    bool clockArriving = false; // a clock came within the last half second
    bool following = false;     // playing on the incoming clock
    double bpm = 0.0;           // the fitted tempo, unrounded
};
MidiClockFollowerState midiClockFollowerState (double now);
