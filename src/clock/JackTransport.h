#pragma once

// The JACK server's transport for the sequencer. Any thread, never waits:
// rolls the transport, first located `quarters` quarter notes from its start
// at our tempo unless that is negative, or stops it. Nothing happens while
// no JACK session runs, or where JACK is not built in. A start asked for by
// a tick is located so that the transport, when it rolls (two cycles after
// the locate, which its clients need to see it stand there), stands where
// the tick's music is heard.
void startJackTransport (double quarters);
void stopJackTransport();

#if VELKA_HAS_JACK

#include "engine/JackTransportFollower.h"

#include <jack/jack.h>
#include <jack/transport.h>

#include <atomic>
#include <mutex>

class JackSession;

// The transport of one JACK client: read in each process cycle for the
// "JACK Transport" follower, and led as its timebase master while Velka
// leads ("JACK Timebase Master" with "Internal"). As master it counts bars
// of four quarter notes (4/4, 1920 ticks a beat) at our tempo from the frame
// the transport was located to, carried on at each tempo change.
class JackTransport
{
public:
    JackTransport() = default;
    ~JackTransport();
    JackTransport (const JackTransport&) = delete;
    JackTransport& operator= (const JackTransport&) = delete;

    // Message thread: the session whose transport this is from now on (null
    // for none); lets go of a mastership held on the previous one while its
    // server still runs.
    void use (JackSession* session, bool previousAlive);

    // Message thread, every pass: takes or lets go of the timebase
    // mastership as the settings ask, and follows the snapshot a cycle could
    // not follow itself.
    void pass();

    // The process thread: the transport at the cycle's first frame, heard at
    // `frameTime` on the timeline.
    TransportSnapshot read (jack_nframes_t frames, double frameTime) const;
    // The process thread, every cycle: rolls the transport when a start
    // that waits after its locate is due.
    void cycle();
    // The process thread: a snapshot the cycle could not follow, for the
    // next pass; never waits (a busy pass keeps the one it has).
    void keepForPass (const TransportSnapshot& snapshot);

private:
    static void timebase (jack_transport_state_t state, jack_nframes_t frames, jack_position_t* position,
                          int newPosition, void* arg);
    void fill (jack_position_t& position, bool newPosition);

    jack_client_t* client = nullptr;
    bool master = false;

    std::mutex pendingLock;
    TransportSnapshot pending;
    bool hasPending = false;

    // The master's count, on the process thread (started afresh by the
    // message thread when it takes the mastership).
    std::atomic<bool> counting { false };
    double countBeats = 0.0;
    jack_nframes_t countFrame = 0;
    double countTempo = 0.0;
};

#endif
