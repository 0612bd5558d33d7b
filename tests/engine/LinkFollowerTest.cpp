#include "PlaybackFixture.h"

#include "engine/FollowedSchedule.h"
#include "engine/LinkFollower.h"
#include "engine/SequencerClock.h"
#include "engine/SongSwitch.h"
#include "engine/SyncSource.h"

#include <cmath>
#include <memory>

namespace
{
constexpr double latency = 0.007;
constexpr double timerStep = 0.0002;
constexpr double lookInterval = 0.005;
// The session's clock runs this far ahead of the timeline.
constexpr double hostOffset = 250.0;

struct LinkStartCase
{
    double sessionStart;
    double earliest;
    double quantum;
    double late;
    double expected;
};

TEST (LinkStartBeat, WaitsForTheNextQuantumBoundary)
{
    const LinkStartCase cases[] {
        { -1.3, -1.2, 4.0, 0.1, 0.0 },          // a start asked for beat 0 of the next bar
        { 0.0, 0.01, 4.0, 0.1, 0.0 },           // just started: a little late is still taken
        { 0.0, 0.5, 4.0, 0.1, 4.0 },            // too late for the bar: the next one
        { 5.0, 5.0, 4.0, 0.1, 8.0 },            // joining a playing session
        { 8.0 + 1.0e-12, 8.0, 4.0, 0.1, 8.0 },  // a rounding error past a boundary is on it
        { -6.5, -6.4, 4.0, 0.1, -4.0 },         // negative beats count the same
        { 2.3, 2.35, 1.0, 0.1, 3.0 },           // quantum 1: every beat
        { 7.0, 7.0, 3.0, 0.1, 9.0 },            // bars of three
        { 12.0, 12.2, 16.0, 0.1, 16.0 },        // a long quantum, late for 0 past the start
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (linkStartBeat (c.sessionStart, c.earliest, c.quantum, c.late), c.expected)
            << c.sessionStart << " " << c.earliest << " " << c.quantum;
}

TEST (ShownLinkTempo, IsTheNearestWholeWithinOurRange)
{
    const struct
    {
        double tempo;
        int maxBpm;
        int expected;
    } cases[] { { 127.6, 240, 128 }, { 127.4, 240, 127 }, { 300.0, 240, 240 }, { 0.4, 240, 1 }, { 20.0, 300, 20 } };
    for (const auto& c : cases)
        EXPECT_EQ (shownLinkTempo (c.tempo, c.maxBpm), c.expected) << c.tempo;
}

// A Link session as Velka sees it: a straight beat line on the host clock
// (beat 0 at originHost; multiples of the quantum are the bar lines every
// peer agrees on), a transport, peers.
struct SimulatedSession
{
    double tempo = 120.0;
    double originHost = 0.0;
    bool playing = false;
    double changedAt = 0.0;
    int peers = 1;

    double beatAt (double host) const { return (host - originHost) * tempo / 60.0; }
    double hostAt (double beat) const { return originHost + beat * 60.0 / tempo; }
    void setTempo (double newTempo, double at)
    {
        const double beat = beatAt (at);
        tempo = newTempo;
        originHost = at - beat * 60.0 / newTempo;
    }
    void setPlaying (bool on, double at)
    {
        playing = on;
        changedAt = at;
    }
    // A start that asks for beat 0 at `at`: alone, the beat line moves so;
    // with peers the phase stays and beat 0 is the next bar line from `at`.
    void startWithBeatZero (double at, double quantum)
    {
        if (peers == 0)
            originHost = at;
        else
            originHost = hostAt (std::ceil (beatAt (at) / quantum) * quantum);
        setPlaying (true, at);
    }
};

// Simulated time on the timeline; the session's host clock is hostOffset
// ahead. Velka looks at the session every lookInterval and does what it
// asks of it; the clock step runs every timerStep; a message is heard at its
// stamp plus the output latency.
class LinkFollowerTest : public PlaybackFixture
{
protected:
    void SetUp() override
    {
        PlaybackFixture::SetUp();
        now = 0.0;
        nextLook = 0.0;
        session = {};
        session.originHost = hostOffset + 0.123;
        setSyncSource (syncAbletonLink);
        linkQuantum = 4;
        resetLinkFollower();
        setOutputLatency (latency);
        nextTickTime = 0.0;
        fillTrack (0, 4, 1); // "1/16": a note-on every quarter beat
        recorder.registeredEvents = E_PLAYPOS1;
    }

    void TearDown() override
    {
        setSyncSource (syncInternal);
        setOutputLatency (0.0);
        PlaybackFixture::TearDown();
    }

    double host() const { return now + hostOffset; }

    void look()
    {
        LinkSessionView view;
        view.hostTime = host();
        view.timelineTime = now;
        view.tempo = session.tempo;
        view.quantum = linkViewQuantum();
        view.beat = session.beatAt (view.hostTime);
        view.playing = session.playing;
        view.playingChangedAt = session.changedAt;
        view.peers = session.peers;
        const LinkSessionRequests requests = followLinkSession (view);
        asked.push_back (requests);
        if (requests.setTempo)
            session.setTempo (requests.tempo, view.hostTime);
        if (requests.transport == LinkSessionRequests::Transport::start)
            session.startWithBeatZero (requests.transportAt, view.quantum);
        else if (requests.transport == LinkSessionRequests::Transport::stop)
            session.setPlaying (false, requests.transportAt);
    }

    void runUntil (double until)
    {
        for (; now < until; now += timerStep)
        {
            if (now >= nextLook)
            {
                look();
                nextLook += lookInterval;
            }
            recorder.now = now;
            clockStep (now, 0.0);
        }
    }

    // The session's beat at which each note-on is heard.
    std::vector<double> heardBeats() const
    {
        std::vector<double> out;
        for (const auto& s : recorder.sent)
            if (s.port == RecordingHost::Port::TestSound && (s.bytes[0] & 0xF0) == 0x90 && s.bytes[2] > 0)
                out.push_back (session.beatAt (s.stampedTime + latency + hostOffset));
        return out;
    }

    // The largest distance, in seconds, of a heard note-on from the quarter
    // beat grid, over the note-ons from index `from` on.
    double worstGridError (std::size_t from = 0) const
    {
        const auto beats = heardBeats();
        double worst = 0.0;
        for (std::size_t k = from; k < beats.size(); ++k)
            worst = std::max (worst, std::abs (beats[k] * 4.0 - std::round (beats[k] * 4.0)) / 4.0 * 60.0 / session.tempo);
        return worst;
    }

    bool anyNoteSounding() const
    {
        for (std::uint8_t t = 0; t < numTracks; ++t)
            for (int j = 0; j < notesPerStep; ++j)
                if (soundingNotes[t][j].load() != none)
                    return true;
        return false;
    }

    SimulatedSession session;
    std::vector<LinkSessionRequests> asked;
    double now = 0.0;
    double nextLook = 0.0;
};

TEST_F (LinkFollowerTest, APeerStartingStartsVelkaAtItsNextBarOnTheBeat)
{
    runUntil (0.5);
    EXPECT_EQ (playing.load(), 0);
    // The peer asks for beat 0 at the next bar line after 0.6 s.
    session.startWithBeatZero (host() + 0.1, 4.0);
    runUntil (4.0);

    ASSERT_EQ (playing.load(), 1);
    const auto beats = heardBeats();
    ASSERT_GT (beats.size(), 12u);
    EXPECT_NEAR (beats[0], 0.0, 1.0e-9) << "the first note-on is heard on the bar line";
    EXPECT_NEAR (beats[1], 0.25, 1.0e-9);
    EXPECT_LE (worstGridError(), timerStep);
    ASSERT_FALSE (stepsPlayed (0).empty());
    EXPECT_EQ (stepsPlayed (0)[0], 0);
}

TEST_F (LinkFollowerTest, JoiningAPlayingSessionWaitsForTheNextBoundaryOfTheQuantum)
{
    linkQuantum = 3;
    session.setPlaying (true, host() - 10.0); // long playing before Velka looks
    runUntil (2.0);
    ASSERT_EQ (playing.load(), 1);
    const auto beats = heardBeats();
    ASSERT_FALSE (beats.empty());
    EXPECT_NEAR (std::fmod (beats[0], 3.0), 0.0, 1.0e-9);
    EXPECT_GT (session.hostAt (beats[0]), hostOffset) << "not a bar that has passed";
    EXPECT_LT (session.hostAt (beats[0]), hostOffset + 3.0 * 0.5 + lookInterval + latency);
}

// A song switch at "Next Bar" lands on the session's bar (a multiple of
// the quantum, 3 beats here), not on four quarters from Velka's start.
TEST_F (LinkFollowerTest, ASongSwitchLandsOnTheSessionsBar)
{
    linkQuantum = 3;
    session.setPlaying (true, host() - 10.0);
    runUntil (1.7);
    ASSERT_EQ (playing.load(), 1);
    auto other = std::make_unique<PreparedSong>();
    captureSequenceTables (other->tables);
    other->tables.channel[0] = 1;
    other->scale = scale.load();
    for (std::uint8_t t = 0; t < numTracks; ++t)
        other->routing[t] = routing[t].load();
    other->at = switchNextBar;
    const double askedAt = session.beatAt (host());
    ASSERT_TRUE (queueSongSwitch (other.get()));
    runUntil (5.0);
    takeBackQueuedSong();
    ASSERT_EQ (takeSwitchedSong(), other.get());

    double first = -1.0;
    for (const auto& s : recorder.sent)
        if (s.port == RecordingHost::Port::TestSound && s.bytes[0] == 0x91 && s.bytes[2] > 0)
        {
            first = session.beatAt (s.stampedTime + latency + hostOffset);
            break;
        }
    ASSERT_GE (first, askedAt);
    EXPECT_NEAR (std::fmod (first, 3.0), 0.0, 1.0e-9) << "switched at beat " << first;
    EXPECT_LT (first, askedAt + 3.0) << "the first bar line after the request";
}

TEST_F (LinkFollowerTest, ASessionTempoChangeIsFollowedAndShownAsTheNearestWhole)
{
    session.setPlaying (true, host());
    runUntil (2.0);
    const std::size_t before = heardBeats().size();
    session.setTempo (127.6, host());
    runUntil (4.0);
    EXPECT_EQ (bpm.load(), 128);
    // Until the next look the ticks run at the old tempo: under 0.2 ms off.
    EXPECT_LE (worstGridError (before), 0.0002);
    EXPECT_LE (worstGridError (before + 2), timerStep);
    EXPECT_NEAR (linkFollowerState().tempo, 127.6, 1.0e-9);
    EXPECT_EQ (syncStatusText (now), "Ableton Link: 1 peer, 127.6 BPM");
}

TEST_F (LinkFollowerTest, OurTempoChangeGoesToTheSession)
{
    session.setTempo (127.6, host());
    runUntil (0.1);
    EXPECT_EQ (bpm.load(), 128);
    setBpm (140); // as tap tempo, the BPM property or the script do
    runUntil (0.2);
    EXPECT_DOUBLE_EQ (session.tempo, 140.0);
    EXPECT_EQ (bpm.load(), 140);
    const auto tempoRequests = std::count_if (asked.begin(), asked.end(), [] (const LinkSessionRequests& r) { return r.setTempo; });
    EXPECT_EQ (tempoRequests, 1) << "the session's own tempo is not sent back";
}

TEST_F (LinkFollowerTest, PlayStartsTheSessionAndStopsItWithEveryNoteEnded)
{
    session.peers = 0;
    runUntil (0.1);
    togglePlay();
    runUntil (0.2);
    ASSERT_TRUE (session.playing) << "our Play starts the session";
    ASSERT_EQ (playing.load(), 1);
    runUntil (1.0);
    const auto beats = heardBeats();
    ASSERT_FALSE (beats.empty());
    EXPECT_NEAR (std::fmod (beats[0] + 400.0, 4.0), 0.0, 1.0e-9);
    EXPECT_LE (session.hostAt (beats[0]) - session.changedAt, 1.0e-9) << "alone, the first note is heard as the session starts";

    togglePlay();
    EXPECT_EQ (playing.load(), 0);
    EXPECT_FALSE (anyNoteSounding());
    runUntil (1.1);
    EXPECT_FALSE (session.playing) << "our stop stops the session";
    const std::size_t heard = heardBeats().size();
    runUntil (2.0);
    EXPECT_EQ (heardBeats().size(), heard);
    EXPECT_EQ (playing.load(), 0);
}

TEST_F (LinkFollowerTest, APeerStoppingStopsVelkaAndPlayJoinsAgainAtTheNextBar)
{
    session.setPlaying (true, host());
    runUntil (1.33);
    ASSERT_EQ (playing.load(), 1);
    session.setPlaying (false, host());
    runUntil (1.4);
    EXPECT_EQ (playing.load(), 0);
    EXPECT_FALSE (anyNoteSounding());

    session.setPlaying (true, host());
    runUntil (2.0);
    ASSERT_EQ (playing.load(), 1);
    // Stopped here by other means: the session plays on, Velka waits.
    stopFollowedPlayback();
    runUntil (2.5);
    EXPECT_EQ (playing.load(), 0);
    EXPECT_TRUE (session.playing);
    const std::size_t before = heardBeats().size();
    togglePlay();
    EXPECT_TRUE (linkFollowerState().sessionPlaying);
    runUntil (5.0);
    EXPECT_TRUE (session.playing) << "joining leaves the session alone";
    ASSERT_EQ (playing.load(), 1);
    const double joined = heardBeats()[before];
    EXPECT_NEAR (std::fmod (joined, 4.0), 0.0, 1.0e-9);
    EXPECT_GT (session.hostAt (joined), 2.5 + hostOffset);
}

TEST_F (LinkFollowerTest, TakingOverAnotherSessionsGridKeepsCountingOnItsPhase)
{
    session.setPlaying (true, host());
    runUntil (2.0);
    ASSERT_EQ (playing.load(), 1);
    const std::size_t before = heardBeats().size();
    const auto stepsBefore = stepsPlayed (0).size();
    // A joined session: beat values 37 bars and a third of a beat away.
    session.originHost -= (37.0 * 4.0 + 1.0 / 3.0) * 60.0 / session.tempo;
    runUntil (4.0);
    EXPECT_LE (worstGridError (before + 2), timerStep) << "on the new phase";
    const auto played = stepsPlayed (0);
    for (std::size_t k = stepsBefore; k < played.size(); ++k)
        EXPECT_TRUE (played[k] == played[k - 1] + 1 || played[k] == 0) << "no step skipped or repeated: " << played[k - 1] << " " << played[k];
}

TEST_F (LinkFollowerTest, OtherSourcesLeaveTheSessionAlone)
{
    setSyncSource (syncMidiClock);
    session.setPlaying (true, host());
    bpm = 90;
    runUntil (1.0);
    EXPECT_EQ (playing.load(), 0);
    EXPECT_DOUBLE_EQ (session.tempo, 120.0);
    for (const auto& r : asked)
        EXPECT_FALSE (r.setTempo || r.transport != LinkSessionRequests::Transport::none);
}
} // namespace
