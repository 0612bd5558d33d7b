#pragma once

#include <cstdint>

// Follows the transport of the JACK server ("JACK Transport"). The
// application reads the transport in every process cycle and hands it over
// as a snapshot; the follower starts and stops playback with it and places
// every tick at the frame where the transport puts it.
//
// The musical position is counted in quarter notes. It comes from the
// timebase master's bar, beat and tick when there is one (with its meter:
// a beat is a 1/beat_type note), else from the transport frame at our own
// tempo. While the transport rolls on, the position moves with the time
// (the server's frames) at the master's tempo (a master's bar count may be
// rounded per cycle; the frames are exact); it is taken from the bar, beat
// and tick afresh at a start, at a locate (a transport frame more than two
// and a half cycles from where the roll puts it: a client that runs late
// may see the transport a cycle off), when a master appears, and when the
// master's tempo or meter changes and its position then differs from ours
// by half a tick or more (a master that counts its bars afresh at a tempo
// change). The tempo is the master's
// beats_per_minute in quarter notes, unrounded for the timing; the BPM shown
// and saved is the nearest whole.
//
// A transport that rolls, or a locate while it rolls, starts playback at
// the next sixteenth of the position (the grid of song positions): every
// track placed as our own song position counts it, the Sync Offset taken
// off. A stopping transport stops playback with its note-offs. A locate
// while stopped changes nothing until the transport rolls: playback always
// starts where the transport stands then. When no snapshot has come for
// half a second (the server has gone), playback stops.
//
// While following, the Play pad (and Return, and the script's start) starts
// or stops the JACK transport itself, so every client that follows it
// starts and stops together. When Velka's playback is stopped otherwise
// (a reset), it waits for the transport's next start or locate.

struct TransportSnapshot
{
    bool rolling = false;
    std::uint32_t frame = 0;  // the transport's frame at the cycle's first frame
    double sampleRate = 48000.0;
    double frameTime = 0.0;   // the stamp (on the timeline) of a message heard at that frame
    std::uint32_t cycleFrames = 0; // the cycle's length

    bool hasBbt = false;      // a timebase master gives bar, beat and tick
    std::int32_t bar = 1;     // from 1
    std::int32_t beat = 1;    // from 1
    double tick = 0.0;
    double ticksPerBeat = 1920.0;
    double beatsPerBar = 4.0;
    double beatType = 4.0;
    double beatsPerMinute = 120.0;
    std::uint32_t bbtOffset = 0; // the bar, beat and tick are those of this many frames earlier
};

// The transport of one cycle, from any thread. Never waits and never
// allocates: false (nothing done) while another thread follows right now,
// so the caller hands over the next snapshot. inProcessCycle: the caller is
// the process cycle that also runs the clock, which then need not be woken.
// Snapshots older than the last one followed are ignored.
bool followJackTransport (const TransportSnapshot& snapshot, bool inProcessCycle);

// The message thread, every user-interface pass: shows the master's tempo
// as the nearest whole BPM and stops playback when the snapshots stopped
// coming.
void jackTransportFollowerPass (double now);

// The Play pad while following: stops a rolling transport, starts a
// stopped one.
void toggleJackTransport();

// Forgets the transport and lets go of the schedule.
void resetJackTransportFollower();

struct JackTransportFollowerState
{
    bool serverSeen = false; // a snapshot came within the last half second
    bool rolling = false;
    bool following = false;  // playing with the rolling transport
    double bpm = 0.0;        // the tempo followed, unrounded
};
JackTransportFollowerState jackTransportFollowerState (double now);
