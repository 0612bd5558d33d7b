#include "PlaybackFixture.h"

#include "engine/FollowedSchedule.h"
#include "engine/JackTransportFollower.h"
#include "engine/SequencerClock.h"
#include "engine/SyncSource.h"

#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <string>

namespace
{
constexpr double rate = 48000.0;
constexpr int period = 256;
constexpr double periodSeconds = period / rate;

// A JACK transport in simulated cycles and the timebase master's bar, beat
// and tick. Like jack_transport, the master counts its bars afresh from the
// frame at a locate and at a tempo change, and may truncate its tick count
// in each cycle (then its bars run slower than its frames).
struct Transport
{
    bool rolling = false;
    std::int32_t seenOff = 0; // a late client sees the frame this far off
    std::uint32_t frame = 0;
    bool master = true;
    bool truncating = false;
    double bpm = 120.0;
    double beats = 0.0; // the master's count

    void recount() { beats = frame / rate * bpm / 60.0; }

    TransportSnapshot snapshot (double frameTime) const
    {
        TransportSnapshot s;
        s.rolling = rolling;
        s.frame = frame + static_cast<std::uint32_t> (seenOff);
        s.sampleRate = rate;
        s.frameTime = frameTime;
        s.cycleFrames = period;
        s.hasBbt = master;
        const double whole = std::floor (beats + 1.0e-9);
        s.bar = static_cast<std::int32_t> (whole / 4.0) + 1;
        s.beat = static_cast<std::int32_t> (std::fmod (whole, 4.0)) + 1;
        s.tick = (beats - whole) * 1920.0;
        s.beatsPerMinute = bpm;
        return s;
    }

    void advance()
    {
        if (! rolling)
            return;
        frame += period;
        const double ticks = period / rate * bpm / 60.0 * 1920.0;
        beats += (truncating ? std::floor (ticks) : ticks) / 1920.0;
    }
};

// Cycles of 256 frames at 48 kHz. In each, the follower gets the transport
// and then the clock runs every tick due, as the process cycle does: a tick
// is stamped with its own time, and a message stamped with a cycle's
// frameTime is heard at the cycle's transport frame (frameTime is one period
// before the cycle's start).
class JackTransportFollowerTest : public PlaybackFixture
{
protected:
    void SetUp() override
    {
        PlaybackFixture::SetUp();
        setSyncSource (syncJackTransport);
        resetJackTransportFollower();
        nextTickTime = 0.0;
        fillTrack (0, 4, 1); // "1/16", half-step notes
        recorder.registeredEvents = E_PLAYPOS1 | E_PLAYPOS2;
        transport = {};
        cycle = 0;
        cycleFrames.clear();
        actions.clear();
    }

    void TearDown() override
    {
        setSyncSource (syncInternal);
        PlaybackFixture::TearDown();
    }

    double cycleStart (int c) const { return 1.0 + c * periodSeconds; }

    void at (int c, std::function<void()> action) { actions.emplace (c, std::move (action)); }

    void runCycles (int count)
    {
        for (const int end = cycle + count; cycle < end; ++cycle)
        {
            for (auto [first, last] = actions.equal_range (cycle); first != last; ++first)
                first->second();
            const double now = cycleStart (cycle);
            const double frameTime = now - periodSeconds;
            recorder.now = now;
            cycleFrames[frameTime] = transport.frame;
            followJackTransport (transport.snapshot (frameTime), true);
            while (clockStep (now, 0.0)) {}
            transport.advance();
        }
    }

    // The transport frame at which each note-on is heard.
    std::vector<double> noteOnFrames (int channel = 0) const
    {
        std::vector<double> out;
        for (const auto& s : recorder.sent)
        {
            if (s.port != RecordingHost::Port::TestSound || s.bytes[0] != (0x90 | channel) || s.bytes[2] == 0)
                continue;
            auto c = cycleFrames.upper_bound (s.stampedTime + 1.0e-9);
            --c;
            out.push_back (c->second + (s.stampedTime - c->first) * rate);
        }
        return out;
    }

    // How far each frame lies from the nearest multiple of `grid` frames
    // counted from `origin`.
    static double worstOffGrid (const std::vector<double>& frames, double origin, double grid)
    {
        double worst = 0.0;
        for (double f : frames)
        {
            const double k = std::round ((f - origin) / grid);
            worst = std::max (worst, std::abs (f - origin - k * grid));
        }
        return worst;
    }

    bool noteLeftSounding() const
    {
        int balance = 0;
        for (const auto& n : notes())
            balance += n.velocity > 0 ? 1 : -1;
        return balance != 0;
    }

    static double sixteenthFrames (double tempo) { return rate * 15.0 / tempo; }

    Transport transport;
    int cycle = 0;
    std::map<double, std::uint32_t> cycleFrames; // frameTime -> transport frame
    std::multimap<int, std::function<void()>> actions;
};

TEST_F (JackTransportFollowerTest, NotesFallOnTheTransportsSixteenthsFromStartToStop)
{
    struct Case
    {
        const char* name;
        bool master;
        bool truncating;
        int ourBpm;
        double tempoFollowed;
    };
    const Case cases[] {
        { "timebase master", true, false, 100, 120.0 },
        { "master whose ticks are truncated per cycle", true, true, 100, 120.0 },
        { "truncating master seen a cycle off now and then", true, true, 100, 120.0 },
        { "no master: frames at our tempo", false, false, 100, 100.0 },
    };
    for (const auto& c : cases)
    {
        SetUp();
        bpm = static_cast<std::uint16_t> (c.ourBpm);
        transport.master = c.master;
        transport.truncating = c.truncating;
        at (3, [this] { transport.rolling = true; });
        at (3 + 750, [this] { transport.rolling = false; }); // 4 s
        if (std::string (c.name).find ("cycle off") != std::string::npos)
            for (int k = 100; k < 700; k += 97)
            {
                at (k, [this] { transport.seenOff = period; });
                at (k + 1, [this] { transport.seenOff = -period; });
                at (k + 2, [this] { transport.seenOff = 0; });
            }
        runCycles (800);

        const auto frames = noteOnFrames();
        const double grid = sixteenthFrames (c.tempoFollowed);
        ASSERT_GE (frames.size(), 25u) << c.name;
        EXPECT_NEAR (frames.front(), 0.0, 0.01) << c.name;
        EXPECT_LT (worstOffGrid (frames, 0.0, grid), 0.01) << c.name;
        EXPECT_NEAR (frames.back() - frames.front(), (frames.size() - 1) * grid, 0.01) << c.name;
        const auto steps = stepsPlayed (0);
        for (std::size_t k = 1; k < steps.size(); ++k)
            ASSERT_EQ (steps[k], (steps[k - 1] + 1) % 32) << c.name << " step " << k;
        EXPECT_EQ (playing.load(), 0) << c.name;
        EXPECT_FALSE (noteLeftSounding()) << c.name;
        const auto sent = notes();
        EXPECT_LE (frames.back(), 750.0 * period) << c.name << ": no note after the stop";
        EXPECT_EQ (sent.back().velocity, 0) << c.name;
        TearDown();
    }
}

TEST_F (JackTransportFollowerTest, LocatesPlaceTheTracksAtTheTransportsPosition)
{
    struct Case
    {
        const char* name;
        bool master;
        bool whileRolling;
        std::uint32_t locateTo;
        int offset;
        int firstStep; // of Tr1 ("1/16", 32 steps) after the locate
        int tr2Step;   // of Tr2 ("1/8")
    };
    // At 120 BPM a bar is 96000 frames, a sixteenth 6000.
    const Case cases[] {
        { "to bar 3 while rolling", true, true, 192000, 0, 0, 16 },
        { "to bar 2 while rolling", true, true, 96000, 0, 16, 8 },
        { "to bar 2 while stopped", true, false, 96000, 0, 16, 8 },
        { "to bar 2 with Sync Offset 4", true, false, 96000, 4, 12, 6 },
        { "between sixteenths: the next one", true, true, 96000 + 1000, 0, 17, 8 },
        { "no master: frames at our tempo", false, true, 48000, 0, 8, 4 },
    };
    for (const auto& c : cases)
    {
        SetUp();
        fillTrack (1, 3); // "1/8"
        stepOffset = static_cast<std::int16_t> (c.offset);
        transport.master = c.master;
        at (3, [this] { transport.rolling = true; });
        const int locateAt = 100;
        at (locateAt, [this, c]
        {
            if (! c.whileRolling)
                transport.rolling = false;
        });
        at (locateAt + (c.whileRolling ? 0 : 10), [this, c]
        {
            transport.frame = c.locateTo;
            transport.recount();
        });
        if (! c.whileRolling)
            at (locateAt + 20, [this] { transport.rolling = true; });
        runCycles (locateAt + 120);

        // The first note-on at or after the locate.
        const auto frames = noteOnFrames();
        const auto steps = stepsPlayed (0);
        const auto tr2 = stepsPlayed (1);
        ASSERT_EQ (frames.size(), steps.size()) << c.name;
        std::size_t k = 0;
        const double sixteenth = sixteenthFrames (120.0);
        const double expectedFrame = std::ceil ((c.locateTo - 1.0e-6) / sixteenth) * sixteenth;
        while (k < frames.size() && std::abs (frames[k] - expectedFrame) > 0.5)
            ++k;
        ASSERT_LT (k, frames.size()) << c.name << ": no note-on at frame " << expectedFrame;
        EXPECT_EQ (steps[k], c.firstStep) << c.name;
        EXPECT_NE (std::find (tr2.begin(), tr2.end(), c.tr2Step), tr2.end()) << c.name;
        ASSERT_GT (steps.size(), k + 1) << c.name;
        EXPECT_EQ (steps[k + 1], (c.firstStep + 1) % 32) << c.name;
        EXPECT_NEAR (frames[k + 1] - frames[k], sixteenth, 0.01) << c.name;
        TearDown();
    }
}

TEST_F (JackTransportFollowerTest, AMasterThatCountsItsBarsAfreshAtATempoChangeIsFollowedThere)
{
    at (3, [this] { transport.rolling = true; });
    // 2 s in: 97 BPM, and like jack_transport the master counts its bars
    // from frame 0 at the new tempo.
    at (3 + 375, [this] { transport.bpm = 97.0; transport.recount(); });
    runCycles (3 + 375 + 400);

    const double change = 375.0 * period;
    std::vector<double> after;
    for (double f : noteOnFrames())
        if (f >= change)
            after.push_back (f);
    ASSERT_GE (after.size(), 10u);
    // Its sixteenths lie on the master's new count: from frame 0 at 97 BPM.
    EXPECT_LT (worstOffGrid (after, 0.0, sixteenthFrames (97.0)), 0.01);
    EXPECT_NEAR (after[1] - after[0], sixteenthFrames (97.0), 0.01);

    jackTransportFollowerPass (cycleStart (cycle));
    EXPECT_EQ (bpm.load(), 97);
    EXPECT_EQ (syncStatusText (cycleStart (cycle)), "JACK Transport: following at 97.0 BPM");
}

TEST_F (JackTransportFollowerTest, JoinsARollingTransportAtTheNextSixteenth)
{
    setSyncSource (syncInternal);
    transport.rolling = true;
    transport.frame = 25000; // a beat and 1000 frames: past sixteenth 4
    transport.recount();
    runCycles (5);
    EXPECT_EQ (playing.load(), 0) << "\"Internal\" ignores the transport";

    setSyncSource (syncJackTransport);
    runCycles (100);
    const auto frames = noteOnFrames();
    ASSERT_FALSE (frames.empty());
    EXPECT_NEAR (frames.front(), 5 * sixteenthFrames (120.0), 0.01);
    EXPECT_EQ (stepsPlayed (0).front(), 5);
}

TEST_F (JackTransportFollowerTest, PlayRollsOrStopsTheTransportItself)
{
    runCycles (3);
    togglePlay();
    ASSERT_EQ (recorder.serverTransportStarts.size(), 1u);
    EXPECT_LT (recorder.serverTransportStarts[0], 0.0) << "it rolls on from where it stands";
    EXPECT_EQ (playing.load(), 0) << "playback starts when the transport rolls";

    transport.rolling = true;
    runCycles (20);
    EXPECT_EQ (playing.load(), 1);
    togglePlay();
    EXPECT_EQ (recorder.serverTransportStops, 1);
    EXPECT_EQ (playing.load(), 1) << "playback stops when the transport stops";
    EXPECT_EQ (syncStatusText (cycleStart (cycle)), "JACK Transport: following at 120.0 BPM");

    transport.rolling = false;
    runCycles (2);
    EXPECT_EQ (playing.load(), 0);
    EXPECT_EQ (syncStatusText (cycleStart (cycle)), "JACK Transport: stopped");
}

TEST_F (JackTransportFollowerTest, PlaybackStopsWithItsNotesWhenTheServerGoes)
{
    fillTrack (0, 4, 3); // notes last the whole step
    transport.rolling = true;
    runCycles (50);
    ASSERT_EQ (playing.load(), 1);

    // No more cycles: the clock holds after the frames of the last one, the
    // pass stops playback.
    const double lastCycleEnd = cycleStart (cycle - 1);
    const double now = lastCycleEnd + 0.6;
    while (clockStep (now, 0.0)) {}
    double lastStamp = 0.0;
    for (const auto& s : recorder.sent)
        lastStamp = std::max (lastStamp, s.stampedTime);
    EXPECT_LT (lastStamp, lastCycleEnd);
    EXPECT_EQ (playing.load(), 1);
    jackTransportFollowerPass (now);
    EXPECT_EQ (playing.load(), 0);
    EXPECT_FALSE (noteLeftSounding());
    EXPECT_EQ (syncStatusText (now), "JACK Transport: no JACK server");
}
} // namespace
