#include "PlaybackFixture.h"
#include "ScriptedClockMaster.h"

#include "engine/FollowedSchedule.h"
#include "engine/MidiClockFollower.h"
#include "engine/SequencerClock.h"
#include "engine/SyncSource.h"

#include <cmath>
#include <functional>
#include <random>

namespace
{
constexpr double latency = 0.007;
constexpr double timerStep = 0.0002;

double clockPeriod (double tempo) { return 60.0 / (24.0 * tempo); }

// Simulated time: incoming messages heard at their times, the clock step
// called every timerStep, and what the core sends stamped with the time of
// its tick. A message is heard at its stamp plus the output latency.
class MidiClockFollowerTest : public PlaybackFixture
{
protected:
    struct Incoming
    {
        double time;
        std::vector<std::uint8_t> bytes;
    };

    void SetUp() override
    {
        PlaybackFixture::SetUp();
        incoming.clear();
        idealClocks.clear();
        delivered = 0;
        now = 0.0;
        setSyncSource (syncMidiClock);
        resetMidiClockFollower();
        setOutputLatency (latency);
        nextTickTime = 0.0;
        fillTrack (0, 4, 1); // "1/16", half-step notes
        recorder.registeredEvents = E_PLAYPOS1 | E_PLAYPOS2;
    }

    void TearDown() override
    {
        setSyncSource (syncInternal);
        setOutputLatency (0.0);
        PlaybackFixture::TearDown();
    }

    void send (double time, std::vector<std::uint8_t> bytes) { incoming.push_back ({ time, std::move (bytes) }); }

    // `count` clocks at `tempo` from `from`, each moved by up to ±jitter;
    // returns when the next clock of the same grid would come.
    double clocks (double from, double tempo, int count, double jitter = 0.0)
    {
        std::uniform_real_distribution<double> spread (-jitter, jitter);
        for (int k = 0; k < count; ++k)
        {
            const double ideal = from + k * clockPeriod (tempo);
            idealClocks.push_back (ideal);
            send (ideal + (jitter > 0.0 ? spread (random) : 0.0), { 0xF8 });
        }
        return from + count * clockPeriod (tempo);
    }

    void runUntil (double until)
    {
        for (; now < until; now += timerStep)
        {
            for (; delivered < incoming.size() && incoming[delivered].time <= now; ++delivered)
            {
                const auto& m = incoming[delivered];
                followMidiClockMessage (m.bytes.data(), static_cast<int> (m.bytes.size()), m.time);
            }
            recorder.now = now;
            clockStep (now, 0.0);
        }
    }

    // When each note-on of a channel is heard.
    std::vector<double> heardNoteOns (int channel = 0) const
    {
        std::vector<double> out;
        for (const auto& s : recorder.sent)
            if (s.port == RecordingHost::Port::TestSound && s.bytes[0] == (0x90 | channel) && s.bytes[2] > 0)
                out.push_back (s.stampedTime + latency);
        return out;
    }

    struct Heard
    {
        double time;
        int note;
    };

    // The note-ons of every channel heard after `from`, in order.
    std::vector<Heard> heardNoteOnsAfter (double from) const
    {
        std::vector<Heard> out;
        for (const auto& s : recorder.sent)
            if (s.port == RecordingHost::Port::TestSound && (s.bytes[0] & 0xF0) == 0x90 && s.bytes[2] > 0
                && s.stampedTime + latency > from)
                out.push_back ({ s.stampedTime + latency, s.bytes[1] });
        return out;
    }

    // The distance of each heard time from the nearest ideal clock, over the
    // heard times from `from` to the last clock (a held playback may run a
    // little past it, on the same grid).
    std::vector<double> distancesToClocks (const std::vector<double>& heard, double from) const
    {
        std::vector<double> out;
        for (double h : heard)
        {
            if (h < from || h > idealClocks.back() + 1.0e-6)
                continue;
            double nearest = 1.0e9;
            for (double c : idealClocks)
                nearest = std::min (nearest, std::abs (h - c));
            out.push_back (nearest);
        }
        return out;
    }

    double worstDistanceToClocks (const std::vector<double>& heard, double from) const
    {
        const auto d = distancesToClocks (heard, from);
        return d.empty() ? 1.0e9 : *std::max_element (d.begin(), d.end());
    }

    double rmsDistanceToClocks (const std::vector<double>& heard, double from) const
    {
        const auto d = distancesToClocks (heard, from);
        double sum = 0.0;
        for (double x : d)
            sum += x * x;
        return d.empty() ? 1.0e9 : std::sqrt (sum / static_cast<double> (d.size()));
    }

    std::minstd_rand random { 31 };
    std::vector<Incoming> incoming;
    std::vector<double> idealClocks;
    std::size_t delivered = 0;
    double now = 0.0;
};

TEST_F (MidiClockFollowerTest, NotesFallOnTheClocksDespiteJitterAndTheTempoIsSteady)
{
    send (0.5, { 0xFA });
    const double end = clocks (0.51, 120.0, 24 * 16, 0.001);
    runUntil (end);

    const auto heard = heardNoteOns();
    ASSERT_GE (heard.size(), 60u);
    // A "1/16" step is six clocks: one note-on every sixth clock. After the
    // first beat the notes sit on the clock grid: never as far off as a
    // clock can be, and on the whole much closer (a clock as it came is off
    // by 0.58 ms on the whole).
    EXPECT_NEAR (heard.back() - heard.front(), static_cast<double> (heard.size() - 1) * 6 * clockPeriod (120.0), 0.002);
    EXPECT_LT (worstDistanceToClocks (heard, 1.0), 0.001);
    EXPECT_LT (rmsDistanceToClocks (heard, 1.0), 0.0004);
    EXPECT_NEAR (midiClockFollowerState (now).bpm, 120.0, 0.2);
    midiClockFollowerPass (now);
    EXPECT_EQ (bpm.load(), 120);
}

TEST_F (MidiClockFollowerTest, ATempoChangeIsFollowedWithinABeat)
{
    send (0.5, { 0xFA });
    const double change = clocks (0.51, 120.0, 24 * 4);
    const double end = clocks (change, 97.0, 24 * 4);
    runUntil (end);

    EXPECT_NEAR (midiClockFollowerState (now).bpm, 97.0, 0.05);
    // Half a beat after the change the notes are on the new clocks already.
    EXPECT_LT (worstDistanceToClocks (heardNoteOns(), change + 0.5 * 60.0 / 97.0), 0.0002);
    midiClockFollowerPass (now);
    EXPECT_EQ (bpm.load(), 97);
}

TEST_F (MidiClockFollowerTest, StartWaitsForTheFirstClockAndPlaysFromTheStartPositions)
{
    setLoop (0, 4, 11);
    fillTrack (1, 3); // "1/8"
    setLoop (1, 2, 5);
    cueStep (9, 0); // a cue of our own does not move a followed start

    send (0.5, { 0xFA });
    runUntil (0.55);
    EXPECT_EQ (playing.load(), 0);

    clocks (0.6, 120.0, 24);
    runUntil (0.601);
    EXPECT_EQ (playing.load(), 1);
    runUntil (1.1);
    ASSERT_GE (stepsPlayed (0).size(), 2u);
    EXPECT_EQ (stepsPlayed (0)[0], 4);
    EXPECT_EQ (stepsPlayed (0)[1], 5);
    EXPECT_EQ (stepsPlayed (1)[0], 2);
    ASSERT_FALSE (heardNoteOns().empty());
    EXPECT_NEAR (heardNoteOns()[0], 0.6, 1.0e-9);
}

TEST_F (MidiClockFollowerTest, SongPositionThenContinuePlaysFromThatPosition)
{
    struct Case
    {
        int songPosition; // sixteenths
        int offset;
        int loopFirst, loopLast; // of Tr1, -1 for no loop
        int tr1Step, tr2Step;    // Tr2 is a "1/8" track
    };
    const Case cases[] {
        { 8, 0, -1, -1, 8, 4 },
        { 8, 2, -1, -1, 6, 3 },
        { 1, 4, -1, -1, 0, 0 },     // before the start: from the start
        { 40, 0, 4, 7, 4, 20 },     // past the loop's end: round the loop again
        { 70, 0, -1, -1, 6, 3 },    // past the 32 steps: round again
    };
    for (const auto& c : cases)
    {
        SetUp();
        fillTrack (1, 3);
        if (c.loopFirst >= 0)
            setLoop (0, static_cast<std::uint8_t> (c.loopFirst), static_cast<std::uint8_t> (c.loopLast));
        stepOffset = static_cast<std::int16_t> (c.offset);
        syncOn = 1;
        send (0.5, { 0xF2, static_cast<std::uint8_t> (c.songPosition & 0x7F), static_cast<std::uint8_t> (c.songPosition >> 7) });
        send (0.52, { 0xFB });
        clocks (0.6, 120.0, 6);
        runUntil (0.62);
        ASSERT_FALSE (stepsPlayed (0).empty());
        EXPECT_EQ (stepsPlayed (0)[0], c.tr1Step) << c.songPosition << " " << c.offset;
        EXPECT_EQ (stepsPlayed (1)[0], c.tr2Step) << c.songPosition << " " << c.offset;
        if (c.loopFirst < 0 && c.songPosition < 32 && c.songPosition >= c.offset)
        {
            // What we pass on is what came in.
            const std::vector<std::uint8_t> position { 0xF2, static_cast<std::uint8_t> (c.songPosition), 0 };
            const auto events = clockEvents();
            ASSERT_EQ (events.size(), 2u);
            EXPECT_EQ (events[0].bytes, position);
            EXPECT_EQ (events[1].bytes, std::vector<std::uint8_t> { 0xFB });
        }
        TearDown();
    }
}

// Start, Stop after `stopAfter` clocks (a resume position in clocks), maybe
// a Song Position, Continue. Tr1 plays "1/16" steps (6 clocks), Tr2 "1/8"
// steps (12 clocks), each note naming its step. A step whose start already
// sounded before the Stop is not started again: each track's first note
// after the Continue is that of the step beginning at or after the position,
// on the clock that begins it. A Song Position lands where it says, and the
// step it lands in sounds from there, unless it names the position of the
// Stop itself.
TEST_F (MidiClockFollowerTest, ContinueGoesOnFromTheClockAfterTheStopWithoutRepeatingAStep)
{
    struct Case
    {
        const char* name;
        int stopAfter;
        int songPosition; // sixteenths, -1 for none
        int tr1Step, tr1Clock; // the first step after the Continue, and the clock
        int tr2Step, tr2Clock; // after the Continue (0: the first) that sounds it
    };
    const Case cases[] {
        { "a clock into a step", 145, -1, 25, 5, 13, 11 },
        { "half a step in", 147, -1, 25, 3, 13, 9 },
        { "the last clock of a step", 149, -1, 25, 1, 13, 7 },
        { "at a step boundary", 144, -1, 24, 0, 12, 0 },
        { "a boundary of Tr1 only", 150, -1, 25, 0, 13, 6 },
        { "Song Position on both boundaries", 149, 20, 20, 0, 10, 0 },
        { "Song Position inside a step of Tr2", 149, 21, 21, 0, 10, 0 },
        { "Song Position of the Stop", 150, 25, 25, 0, 13, 6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        fillTrack (1, 3, 1);
        for (int s = 0; s < 32; ++s)
        {
            steps[0][s].Note[0] = static_cast<std::uint8_t> (40 + s);
            steps[1][s].Note[0] = static_cast<std::uint8_t> (80 + s);
        }
        send (0.5, { 0xFA });
        const double stop = clocks (0.51, 120.0, c.stopAfter);
        send (stop, { 0xFC });
        if (c.songPosition >= 0)
            send (stop + 0.2, { 0xF2, static_cast<std::uint8_t> (c.songPosition), 0 });
        const double resume = stop + 0.25;
        send (resume, { 0xFB });
        const double resumed = stop + 0.3;
        clocks (resumed, 120.0, 24);
        runUntil (resumed + 12 * clockPeriod (120.0));

        std::vector<Heard> tr1, tr2;
        for (const auto& h : heardNoteOnsAfter (resume))
            (h.note >= 80 ? tr2 : tr1).push_back (h);
        ASSERT_FALSE (tr1.empty());
        ASSERT_FALSE (tr2.empty());
        EXPECT_EQ (tr1[0].note, 40 + c.tr1Step);
        EXPECT_NEAR (tr1[0].time, resumed + c.tr1Clock * clockPeriod (120.0), 0.0005);
        EXPECT_EQ (tr2[0].note, 80 + c.tr2Step);
        EXPECT_NEAR (tr2[0].time, resumed + c.tr2Clock * clockPeriod (120.0), 0.0005);
        ASSERT_GE (tr1.size(), 2u);
        EXPECT_EQ (tr1[1].note, tr1[0].note + 1) << "and on step by step";
        TearDown();
    }
}

TEST_F (MidiClockFollowerTest, TheClockOutFollowsTheClockIn)
{
    syncOn = 1;
    send (0.5, { 0xFA });
    const double end = clocks (0.51, 133.0, 48, 0.001);
    runUntil (end);
    std::vector<double> heard;
    for (const auto& s : recorder.sent)
        if (s.port == RecordingHost::Port::Clock && s.bytes[0] == 0xF8)
            heard.push_back (s.stampedTime + latency);
    ASSERT_GE (heard.size(), 46u);
    EXPECT_LT (worstDistanceToClocks (heard, 0.51 + 60.0 / 133.0), 0.001);
    EXPECT_LT (rmsDistanceToClocks (heard, 0.51 + 60.0 / 133.0), 0.0004);
}

TEST_F (MidiClockFollowerTest, StopEndsEveryNote)
{
    fillTrack (0, 4, 3); // notes last the whole step
    send (0.5, { 0xFA });
    const double stop = clocks (0.51, 120.0, 20);
    send (stop, { 0xFC });
    runUntil (stop + 0.1);
    EXPECT_EQ (playing.load(), 0);
    const auto sent = notes();
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (sent.back().velocity, 0);
    EXPECT_EQ (std::count_if (sent.begin(), sent.end(), [] (const Note& n) { return n.velocity > 0; }),
               std::count_if (sent.begin(), sent.end(), [] (const Note& n) { return n.velocity == 0; }));
}

TEST_F (MidiClockFollowerTest, AClockThatStopsArrivingHoldsThePlaybackUntilItComesBack)
{
    fillTrack (0, 4, 3);
    syncOn = 1; // a clock out with every clock's tick
    send (0.5, { 0xFA });
    const double lastClock = clocks (0.51, 120.0, 30) - clockPeriod (120.0);
    runUntil (lastClock + 1.0);

    // At most two and a half clocks past the last clock play on.
    double lastTick = 0.0;
    for (const auto& s : recorder.sent)
        lastTick = std::max (lastTick, s.stampedTime);
    EXPECT_LE (lastTick, lastClock + 2.5 * clockPeriod (120.0));
    EXPECT_EQ (playing.load(), 1);
    EXPECT_EQ (syncStatusText (now), "MIDI Clock: waiting for clock");

    midiClockFollowerPass (now);
    auto sent = notes();
    EXPECT_EQ (sent.back().velocity, 0) << "the held notes end";

    // The clock comes back: playback goes on from where it held.
    const std::size_t before = stepsPlayed (0).size();
    const double back = lastClock + 2.0;
    clocks (back, 120.0, 24);
    runUntil (back + 0.45);
    const auto steps = stepsPlayed (0);
    ASSERT_GT (steps.size(), before);
    EXPECT_EQ (steps[before], steps[before - 1] + 1);
    EXPECT_EQ (syncStatusText (now), "MIDI Clock: following at 120.0 BPM");
}

TEST_F (MidiClockFollowerTest, PlayStopsHereAndJoinsAgainAtTheNextBar)
{
    send (0.5, { 0xFA });
    const double end = clocks (0.51, 120.0, 24 * 12);
    runUntil (0.51 + 30 * clockPeriod (120.0));
    togglePlay();
    EXPECT_EQ (playing.load(), 0);
    runUntil (0.51 + 40 * clockPeriod (120.0));
    EXPECT_EQ (playing.load(), 0) << "the incoming clock does not start it again on its own";

    const std::size_t before = stepsPlayed (0).size();
    togglePlay(); // joins at clock 96, the second bar
    runUntil (0.51 + 95.5 * clockPeriod (120.0));
    EXPECT_EQ (playing.load(), 0);
    runUntil (end);
    EXPECT_EQ (playing.load(), 1);
    const auto heard = heardNoteOns();
    ASSERT_FALSE (heard.empty());
    const auto firstAfterJoin = std::find_if (heard.begin(), heard.end(), [] (double h) { return h > 0.51 + 50 * clockPeriod (120.0); });
    ASSERT_NE (firstAfterJoin, heard.end());
    EXPECT_NEAR (*firstAfterJoin, 0.51 + 96 * clockPeriod (120.0), 1.0e-9);
    ASSERT_GT (stepsPlayed (0).size(), before);
    EXPECT_EQ (stepsPlayed (0)[before], 16);
}

// What the follower plays against a scripted master, heard as an output
// that queues what is stamped ahead: a message is heard at its time or, if
// sent later, when sent, plus the output latency, unless a later withdrawal
// took it back (one for its time or earlier). Track 1 plays "1/16" steps, step s sounding
// note 40 + s, so each note-on names the master clock it belongs to.
class ScriptedMasterTest : public MidiClockFollowerTest
{
protected:
    void SetUp() override
    {
        MidiClockFollowerTest::SetUp();
        for (int s = 0; s < 32; ++s)
            steps[0][s].Note[0] = static_cast<std::uint8_t> (40 + s);
        syncOn = 1;
    }

    void play (const ScriptedClockMaster& master)
    {
        std::size_t next = 0;
        double nextPass = 0.0;
        const double until = master.now + 0.5;
        for (; now < until; now += timerStep)
        {
            recorder.now = now;
            for (; next < master.messages.size() && master.messages[next].time <= now; ++next)
            {
                const auto& m = master.messages[next];
                followMidiClockMessage (m.bytes.data(), static_cast<int> (m.bytes.size()), m.time);
            }
            if (now >= nextPass)
            {
                midiClockFollowerPass (now);
                nextPass = now + 0.1;
            }
            clockStep (now, 0.0);
        }
    }

    static bool isNoteOn (const std::vector<std::uint8_t>& bytes)
    {
        return bytes.size() == 3 && (bytes[0] & 0xF0) == 0x90 && bytes[2] > 0;
    }

    static bool isClock (const std::vector<std::uint8_t>& bytes) { return bytes == std::vector<std::uint8_t> { 0xF8 }; }

    // The note-ons (`clocks` false) or clocks heard on a port: a withdrawal
    // takes back both.
    std::vector<Heard> heard (RecordingHost::Port port, bool clocks) const
    {
        std::vector<Heard> out;
        for (std::size_t i = 0; i < recorder.sent.size(); ++i)
        {
            const auto& s = recorder.sent[i];
            if (s.port != port || ! (clocks ? isClock (s.bytes) : isNoteOn (s.bytes)))
                continue;
            const double stamp = s.stampedTime < 0.0 ? s.simulatedTime : s.stampedTime;
            const double at = std::max (stamp, s.simulatedTime) + latency;
            const bool withdrawn = std::any_of (recorder.withdrawals.begin(), recorder.withdrawals.end(), [&] (const auto& w)
            {
                const double from = w.fromTime < 0.0 ? w.at : w.fromTime;
                return w.sentBefore > i && stamp >= from - 1.0e-9;
            });
            if (! withdrawn)
                out.push_back ({ at, clocks ? -1 : s.bytes[1] });
        }
        return out;
    }
};

struct MasterScenario
{
    const char* name;
    std::function<void (ScriptedClockMaster&)> script;
};

// Each note-on falls within 1 ms of the master's clock of its step and
// every step of the master plays; each clock the master sends, delivered or
// lost, goes out again within 1 ms, and no two clocks go out closer than
// half the master's period, anywhere; nothing of either comes while the
// master stands. Only the stretches where the tempo is not yet shown by two
// clocks (or a clock comes back after a dropout) are spared the nearness to
// the master's clocks.
TEST_F (ScriptedMasterTest, NotesAndClocksFollowTheMasterThroughItsScript)
{
    const MasterScenario scenarios[] {
        { "start at 30 after 300", [] (ScriptedClockMaster& m)
          { m.start().wait (0.01).play (96, 300.0).stop().wait (0.5).start().wait (0.01).play (48, 30.0).stop(); } },
        { "start at 300 after 30", [] (ScriptedClockMaster& m)
          { m.start().wait (0.01).play (24, 30.0).stop().wait (0.5).start().wait (0.01).play (192, 300.0).stop(); } },
        { "tempo jump 120 to 90", [] (ScriptedClockMaster& m)
          { m.start().wait (0.01).play (31, 120.0).settleAfter (3).play (96, 90.0).stop(); } },
        { "tempo jump 120 to 180", [] (ScriptedClockMaster& m)
          { m.start().wait (0.01).play (31, 120.0).settleAfter (3).play (96, 180.0).stop(); } },
        { "tempo halved 120 to 60", [] (ScriptedClockMaster& m)
          { m.start().wait (0.01).play (31, 120.0).settleAfter (5).play (72, 60.0).stop(); } },
        { "0.2 s dropout", [] (ScriptedClockMaster& m)
          { m.start().wait (0.01).play (38, 120.0).settleAfter (2).wait (0.2).play (72, 120.0).stop(); } },
        { "0.2 s dropout at 240, then 150", [] (ScriptedClockMaster& m)
          { m.start().wait (0.01).play (38, 240.0).settleAfter (2).wait (0.2).play (48, 240.0).settleAfter (3).play (72, 150.0).stop(); } },
        { "3 s dropout", [] (ScriptedClockMaster& m)
          { m.start().wait (0.01).play (38, 120.0).settleAfter (2).wait (3.0).play (72, 120.0).stop(); } },
        { "Continue after Stop", [] (ScriptedClockMaster& m)
          { m.start().wait (0.01).play (100, 120.0).stop().wait (0.3).resume().wait (0.01).play (60, 120.0).stop(); } },
        { "Continue after Stop and Song Position", [] (ScriptedClockMaster& m)
          { m.start().wait (0.01).play (100, 120.0).stop().wait (0.3).songPosition (8).resume().wait (0.01).play (60, 120.0).stop(); } },
        { "Continue with the clock kept running", [] (ScriptedClockMaster& m)
          { m.start().wait (0.01).play (100, 120.0).stop().play (30, 120.0).resume().play (60, 120.0).stop(); } },
        { "one clock lost", [] (ScriptedClockMaster& m)
          { m.start().wait (0.01).play (42, 120.0).play (60, 120.0, { 0 }).stop(); } },
        { "two clocks lost", [] (ScriptedClockMaster& m)
          { m.start().wait (0.01).play (41, 120.0).play (2, 120.0, { 0, 1 }).settleAfter (1).play (60, 120.0).stop(); } },
        { "Stop between a queued note-on and its time", [] (ScriptedClockMaster& m)
          { m.start().wait (0.01).play (48, 120.0).wait (-0.002).stop(); } },
    };
    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE (scenario.name);
        SetUp();
        ScriptedClockMaster master (0.5);
        scenario.script (master);
        play (master);

        const auto noteOns = heard (RecordingHost::Port::TestSound, false);
        std::vector<double> clockOuts;
        for (const auto& h : heard (RecordingHost::Port::Clock, true))
            clockOuts.push_back (h.time);
        auto near = [] (double a, double b) { return std::abs (a - b) <= 0.001; };
        auto stepOf = [] (std::int64_t position) { return 40 + static_cast<int> ((position / 6) % 32); };

        for (const auto& c : master.clocks)
        {
            if (c.position < 0 || ! master.isSettled (c.time))
                continue;
            EXPECT_TRUE (std::any_of (clockOuts.begin(), clockOuts.end(), [&] (double t) { return near (t, c.time); }))
                << "no clock out for the clock at " << c.time;
            if (c.position % 6 == 0)
                EXPECT_TRUE (std::any_of (noteOns.begin(), noteOns.end(), [&] (const Heard& h) { return h.note == stepOf (c.position) && near (h.time, c.time); }))
                    << "no note " << stepOf (c.position) << " for the clock at " << c.time;
        }
        auto onAClock = [&] (double t, int note)
        {
            return std::any_of (master.clocks.begin(), master.clocks.end(), [&] (const ScriptedClockMaster::Clock& c)
                                { return c.position >= 0 && (note < 0 || (c.position % 6 == 0 && stepOf (c.position) == note)) && near (t, c.time); });
        };
        for (const auto& h : noteOns)
        {
            EXPECT_FALSE (master.standsAt (h.time)) << "note " << h.note << " at " << h.time << " while the master stands";
            if (master.isSettled (h.time))
                EXPECT_TRUE (onAClock (h.time, h.note)) << "note " << h.note << " at " << h.time << " on no clock of its step";
        }
        for (std::size_t i = 0; i < clockOuts.size(); ++i)
        {
            const double t = clockOuts[i];
            EXPECT_FALSE (master.standsAt (t)) << "a clock out at " << t << " while the master stands";
            // A master that halves its tempo gets clocks exactly half its new
            // period apart (those played ahead at the old tempo): rounding
            // must not fail them.
            if (i > 0)
                EXPECT_GE (t - clockOuts[i - 1], 0.5 * master.periodAt (t) - 1.0e-9) << "clock outs at " << clockOuts[i - 1] << " and " << t;
            if (master.isSettled (t))
                EXPECT_TRUE (onAClock (t, -1)) << "a clock out at " << t << " on no clock of the master";
        }
        TearDown();
    }
}

TEST_F (MidiClockFollowerTest, InternalKeepsTheClocksOwnScheduleAndIgnoresTheInput)
{
    setSyncSource (syncInternal);
    send (0.5, { 0xFA });
    clocks (0.51, 97.0, 48);
    runUntil (1.5);
    EXPECT_EQ (playing.load(), 0);
    EXPECT_EQ (syncStatusText (now), "");
}
} // namespace
