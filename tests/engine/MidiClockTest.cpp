#include "PlaybackFixture.h"

#include "engine/SyncSource.h"

namespace
{
class MidiClockTest : public PlaybackFixture
{
protected:
    void SetUp() override
    {
        PlaybackFixture::SetUp();
        syncOn = 1;
    }

    std::vector<int> timingClockTicks() const
    {
        std::vector<int> out;
        for (const auto& s : recorder.sent)
            if (s.port == RecordingHost::Port::Clock && s.bytes == std::vector<std::uint8_t> { 0xF8 })
                out.push_back (static_cast<int> (s.simulatedTime));
        return out;
    }
};

TEST_F (MidiClockTest, DefaultsGiveFortyEightClocksPerSecondFromTheFirstTick)
{
    togglePlay();
    run (96); // one second at 120 bpm and time base 48

    std::vector<int> expected;
    for (int t = 0; t < 96; t += 2)
        expected.push_back (t);
    EXPECT_EQ (timingClockTicks(), expected);

    ASSERT_GE (recorder.sent.size(), 3u);
    EXPECT_EQ (recorder.sent[0].bytes, (std::vector<std::uint8_t> { 0xF8 }));
    EXPECT_EQ (recorder.sent[1].bytes, (std::vector<std::uint8_t> { 0xF2, 0x00, 0x00 }));
    EXPECT_EQ (recorder.sent[2].bytes, (std::vector<std::uint8_t> { 0xFB }));
}

TEST_F (MidiClockTest, EveryStartRestartsTheClockCountEvenWithoutATickSinceTheStop)
{
    togglePlay();
    run (5);
    togglePlay();
    recorder.clear();
    togglePlay();
    run (3);

    EXPECT_EQ (timingClockTicks(), (std::vector<int> { 5, 7 }));
    const auto events = clockEvents();
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.back(), (ClockMessage { 5, { 0xFB } }));
}

TEST_F (MidiClockTest, SongPositionFollowsTheCuedStepWithTheOffset)
{
    struct Case
    {
        int offset;
        std::uint8_t cue;
        bool cueWhilePlaying;
        ClockMessage expected;
    };
    const Case cases[] {
        { 0, 8, true, { 12, { 0xF2, 0x08, 0x00 } } },
        { 0, 8, false, { 0, { 0xF2, 0x08, 0x00 } } },
        { -4, 2, false, { 0, { 0xF2, 0x00, 0x00 } } }, // -2 is sent as 0
        { 200, 0, false, { 0, { 0xF2, 0x48, 0x01 } } },
    };
    for (const auto& c : cases)
    {
        SetUp();
        trackProps[0].StepTime = 4; // "1/16": one MIDI beat per step
        stepOffset = static_cast<std::int16_t> (c.offset);
        if (c.cueWhilePlaying)
        {
            togglePlay();
            run (5);
        }
        cueStep (c.cue, 0);
        if (! c.cueWhilePlaying)
            togglePlay();
        run (13);

        std::vector<ClockMessage> positions;
        for (const auto& m : clockEvents())
            if (m.bytes[0] == 0xF2)
                positions.push_back (m);
        ASSERT_FALSE (positions.empty());
        EXPECT_EQ (positions.back(), c.expected) << "offset " << c.offset << " cue " << int (c.cue);
    }
}

TEST_F (MidiClockTest, PositionsOffTheBeatAreRetriedInsideLaterSteps)
{
    // "1/8" triplets last 16 ticks, a MIDI beat 12: only every third step
    // starts on a beat.
    trackProps[0].StepTime = 3;
    trackProps[0].Tripret = 1;
    cueStep (1, 0);
    togglePlay();
    run (40);
    cueStep (4, 0);
    run (42);

    const std::vector<ClockMessage> expected {
        { 0, { 0xFB } },                // step 1 is off the beat: Continue alone
        { 33, { 0xF2, 0x04, 0x00 } },   // first tick inside step 3
        { 81, { 0xF2, 0x08, 0x00 } },   // after the cue to step 4: inside step 6
    };
    EXPECT_EQ (clockEvents(), expected);
}

TEST_F (MidiClockTest, StopIsSentOnlyWithSyncOnAndNeverForTheScriptControlledType)
{
    struct Case
    {
        int sync;
        bool scriptControlled;
        std::vector<ClockMessage> expected;
        std::size_t clocks;
    };
    const Case cases[] {
        { 1, false, { { 0, { 0xF2, 0x00, 0x00 } }, { 0, { 0xFB } }, { 19, { 0xFC } }, { 19, { 0xFC } } }, 10 },
        { 1, true, {}, 0 },
        { 0, false, {}, 0 },
    };
    for (const auto& c : cases)
    {
        SetUp();
        syncOn = c.sync;
        midiClockMuted = c.scriptControlled;
        togglePlay();
        run (20);
        togglePlay();    // Stop at tick 19
        sendClockStop(); // and again as at shut-down

        EXPECT_EQ (clockEvents(), c.expected) << "sync " << c.sync << " script-controlled " << c.scriptControlled;
        EXPECT_EQ (timingClockTicks().size(), c.clocks) << "sync " << c.sync << " script-controlled " << c.scriptControlled;
    }
}
// A stop made on another thread while a tick is sending its clock messages
// (modelled by stopping from inside a send): whichever message it meets, the
// last word the slaved device hears is Stop.
class StopInsideClockSend final : public SilentHost
{
public:
    explicit StopInsideClockSend (int stopAt) : stopAtMessage (stopAt) { setHost (this); }
    ~StopInsideClockSend() override { setHost (nullptr); }

    void sendClock (const OutMessage& message) override
    {
        sent.push_back (message.bytes[0]);
        if (static_cast<int> (sent.size()) == stopAtMessage && playing.load() != 0)
            PlaybackFixture::togglePlay();
    }

    const int stopAtMessage;
    std::vector<std::uint8_t> sent;
};

TEST_F (MidiClockTest, AStopDuringATicksClockMessagesIsTheLastMessageSent)
{
    // The first tick of a start sends Timing Clock, Song Position and Continue.
    for (const int stopAt : { 1, 2, 3 })
    {
        SetUp();
        {
            StopInsideClockSend host (stopAt);
            togglePlay();
            run (4);
            ASSERT_EQ (playing.load(), 0);
            ASSERT_FALSE (host.sent.empty());
            EXPECT_EQ (host.sent.back(), 0xFC) << "stopped at clock message " << stopAt;
        }
        setHost (&recorder);
    }
}
} // namespace

// "JACK Timebase Master": with "Internal", every start locates the server's
// transport to the song position (in quarter notes) and rolls it, a wrap of
// Tr1 leaves it rolling on, and a stop stops it, with or without clock
// output.
TEST_F (MidiClockTest, VelkaLeadsTheServerTransportWhereTheSongPositionGoes)
{
    struct Case
    {
        const char* name;
        int clockOut;
        int source;
        bool master;
        std::vector<double> starts; // quarters
        int stops;
    };
    const Case cases[] {
        { "leading without clock out", 0, syncInternal, true, { 2.0 }, 1 },
        { "leading with clock out", 1, syncInternal, true, { 2.0 }, 1 },
        { "not leading", 1, syncInternal, false, {}, 0 },
        { "following MIDI clock", 0, syncMidiClock, true, {}, 0 },
    };
    for (const auto& c : cases)
    {
        SetUp();
        syncOn = c.clockOut;
        setSyncSource (c.source);
        jackTimebaseMaster = c.master;
        trackProps[0].StepTime = 4; // "1/16": 12 ticks a step
        cueStep (8, 0);
        if (c.source == syncInternal)
            togglePlay();
        else
            startFollowedPlayback (false, 8 * 12);
        run (12 * 25); // steps 8 to 31, then round to step 0
        if (c.source == syncInternal)
            togglePlay();
        else
            stopFollowedPlayback();

        EXPECT_EQ (recorder.serverTransportStarts, c.starts) << c.name;
        EXPECT_EQ (recorder.serverTransportStops, c.stops) << c.name;
        if (c.clockOut != 0)
            EXPECT_FALSE (clockEvents().empty()) << c.name << ": the clock goes on as before";
        jackTimebaseMaster = false;
        setSyncSource (syncInternal);
    }
}
