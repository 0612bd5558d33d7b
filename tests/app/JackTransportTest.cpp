/*
 * Runs the sequencer against a private JACK server and checks that it follows, drives and leads
 * that server's transport. Each test starts the server and points JACK_DEFAULT_SERVER at it, so
 * every client opened afterwards joins it. It then builds the MIDI device, the clock thread, the
 * session, the clock driver and a peer client, and TearDown releases them roughly in reverse.
 * Transport changes reach the sequencer only through the driver's follow pass and the follower
 * pass, so tests pump both until a condition holds or three seconds pass.
 */
#include "FakeMidiBackend.h"
#include "MidiTestHost.h"

#if VELKA_HAS_JACK

#include "PrivateJackServer.h"

#include "clock/JackClockDriver.h"
#include "clock/JackTransport.h"
#include "clock/SequencerClockThread.h"
#include "controller/input/PadInput.h"
#include "engine/JackTransportFollower.h"
#include "engine/Playback.h"
#include "engine/SyncSource.h"
#include "midi/JackSession.h"
#include "midi/MidiDev.h"
#include "midi/Timeline.h"

#include <gtest/gtest.h>

#include <jack/transport.h>

#include <cmath>
#include <cstdlib>

namespace
{
using namespace std::chrono_literals;

// The process's JACK session with the clock driver on it, a MidiDev without
// outputs (whose sends never wait), and a client of the test's own that
// moves and reads the transport.
class JackTransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (server.start());
        // The variable must be set before any client opens so that the session and the peer both
        // join the private server; the last argument 1 overwrites a value already present.
        setenv ("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
        forgetPortChoicesAndRouting();
        dev = std::make_unique<MidiDev> (std::make_unique<FakeMidiBackend> (std::make_shared<FakeMidiDevices>()));
        testHost.dev = dev.get();
        initialiseSequencer();
        clock = std::make_unique<SequencerClockThread> (timeline::now());
        clock->start();
        session = JackSession::connect();
        ASSERT_NE (session, nullptr);
        // The driver is made from the running clock and the device, so both must exist first.
        driver = createJackClockDriver (*clock, *dev);
        // JackNoStartServer stops the peer from launching a server of its own, so a failed
        // connection to the private server shows up as null here.
        peer = jack_client_open ("transport-peer", JackNoStartServer, nullptr);
        ASSERT_NE (peer, nullptr);
        jack_activate (peer);
    }

    void TearDown() override
    {
        // The sync source, the mastership flag and playing are process-wide, so they are put back
        // before the next test builds a new driver.
        setSyncSource (syncInternal);
        jackTimebaseMaster = false;
        if (peer != nullptr)
            jack_client_close (peer);
        driver.reset();
        clock->stop();
        playing = 0;
        session.reset();
        dev.reset();
        unsetenv ("JACK_DEFAULT_SERVER");
    }

    // Pumps the user-interface passes of the driver until the condition holds.
    bool passUntil (const std::function<bool()>& condition)
    {
        return pumpUntil ([&]
        {
            // Each round runs the driver pass and then the follower pass at the current time
            // before testing, so the condition sees that round's effects.
            driver->follow();
            jackTransportFollowerPass (timeline::now());
            return condition();
        }, 3s);
    }

    // Fills position with the server's current position and returns its rolling or stopped state.
    jack_transport_state_t peerState (jack_position_t& position) { return jack_transport_query (peer, &position); }

    PrivateJackServer server;
    MidiTestHost testHost;
    std::unique_ptr<MidiDev> dev;
    std::unique_ptr<SequencerClockThread> clock;
    std::shared_ptr<JackSession> session;
    std::unique_ptr<JackClockDriver> driver;
    jack_client_t* peer = nullptr;
};

TEST_F (JackTransportTest, PlaybackFollowsTheServersTransportAndPlayMovesIt)
{
    setSyncSource (syncJackTransport);
    // Status text is only meaningful once the follower has seen the server.
    ASSERT_TRUE (passUntil ([] { return jackTransportFollowerState (timeline::now()).serverSeen; }));
    EXPECT_EQ (syncStatusText (timeline::now()), "JACK Transport: stopped");

    jack_transport_start (peer);
    EXPECT_TRUE (passUntil ([] { return playing.load() == 1; }));
    EXPECT_EQ (syncStatusText (timeline::now()), "JACK Transport: following at 120.0 BPM");
    jack_transport_stop (peer);
    EXPECT_TRUE (passUntil ([] { return playing.load() == 0; }));

    // The Play pad rolls and stops the transport itself.
    togglePlay();
    jack_position_t position {};
    // Both the server's state, read through the peer, and playing must change, so the pad acts on
    // the server's transport rather than only on local playback.
    EXPECT_TRUE (passUntil ([&] { return peerState (position) == JackTransportRolling && playing.load() == 1; }));
    togglePlay();
    EXPECT_TRUE (passUntil ([&] { return peerState (position) == JackTransportStopped && playing.load() == 0; }));
}

TEST_F (JackTransportTest, AsTimebaseMasterVelkaGivesItsTempoAndBarsAndLetsGo)
{
    // The tempo is set before mastership is taken so that the timebase data given to the server
    // carries 133.
    bpm = 133;
    jackTimebaseMaster = true;
    ASSERT_TRUE (passUntil ([] { return syncStatusText (timeline::now()) == "JACK Transport: led by Velka"; }));

    // Located to eight quarter notes at 133 BPM, it rolls from bar 3.
    startJackTransport (8.0);
    jack_position_t position {};
    ASSERT_TRUE (passUntil ([&] { return peerState (position) == JackTransportRolling; }));
    ASSERT_TRUE ((position.valid & JackPositionBBT) != 0);
    EXPECT_DOUBLE_EQ (position.beats_per_minute, 133.0);
    EXPECT_EQ (position.bar, 3);
    EXPECT_EQ (position.beat, 1);
    // Eight quarter notes at 133 BPM last 8 × 60 / 133 ≈ 3.609 s, which at a 48000 Hz rate is
    // about 173233 frames; the frame may be higher because the transport has already rolled on.
    EXPECT_GE (position.frame, static_cast<jack_nframes_t> (std::lround (8.0 * 60.0 / 133.0 * position.frame_rate)));
    stopJackTransport();
    EXPECT_TRUE (passUntil ([&] { return peerState (position) == JackTransportStopped; }));

    // Off: the mastership is let go, so another client can take it.
    jackTimebaseMaster = false;
    // A single follow pass must release the mastership before the peer asks for it.
    driver->follow();
    const auto fill = [] (jack_transport_state_t, jack_nframes_t, jack_position_t*, int, void*) {};
    // With conditional set to 1 the call fails while another master holds the timebase, so a 0
    // result shows that Velka let go.
    EXPECT_EQ (jack_set_timebase_callback (peer, 1, fill, nullptr), 0);

    // On again with that master there: it keeps its place.
    jackTimebaseMaster = true;
    EXPECT_TRUE (passUntil ([] { return syncStatusText (timeline::now()) == "JACK Transport: another timebase master leads"; }));
}
} // namespace

#endif
