#pragma once

#include <cstdint>

// Follows the MIDI clock of the "Sync MIDI In" port. The tempo comes from the
// incoming Timing Clocks (24 per quarter note): a straight line fitted through
// the last beat of clocks smooths the jitter of a MIDI interface, and a clock
// far off that line twice in a row (a tempo change) starts the fit afresh
// from the two clocks that show the new tempo, which times the ticks from
// the second of them on. Each clock re-aligns the schedule's phase to the
// fitted line: the ticks between two clocks are placed by the tempo, and
// nothing drifts.
//
// One interval of about two or three fitted periods is one or two clocks
// lost on the way: they are counted, so the position stays the master's,
// and the tempo is kept. When the next interval is as long, the master has
// slowed down instead: the count is taken back and the new tempo followed.
// Any other interval of two periods or more (one of over three and a half
// periods, say) is a dropout: the clock that returns is counted as the
// next, and the fit starts afresh from it.
// Until two clocks of a fresh fit show the tempo, the ticks of the interval
// after the first run at the tempo known before, but the next clock's ticks
// wait for that clock: nothing runs ahead of a tempo not yet shown, and
// nothing that waited catches up in a burst.
//
// Start plays from the start positions; Continue goes on from the position
// reached at the last Stop (the clocks received since the Start or Song
// Position that began the run), where a step whose start sounded before the
// Stop is not begun again and the next step starts on its own clock; or
// from a Song Position received since (the inverse of our own song position
// out, Sync Offset included), where the step it lands in sounds from there;
// Stop stops, and takes back what was queued for the moment it was heard or
// later.
// Playback starts at the first clock after Start or Continue. When the clock
// stops arriving, the schedule holds: at most two and a half clocks play
// on, and the notes end.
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
