#include "PlaybackFixture.h"

#include "engine/FollowedSchedule.h"
#include "engine/MidiClockFollower.h"
#include "engine/SequencerClock.h"
#include "engine/SyncSource.h"

#include <cmath>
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
    send (0.5, { 0xFA });
    const double lastClock = clocks (0.51, 120.0, 30) - clockPeriod (120.0);
    runUntil (lastClock + 1.0);

    // At most a clock and a half past the last clock plays on.
    double lastTick = 0.0;
    for (const auto& s : recorder.sent)
        lastTick = std::max (lastTick, s.stampedTime);
    EXPECT_LE (lastTick, lastClock + 1.5 * clockPeriod (120.0));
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
