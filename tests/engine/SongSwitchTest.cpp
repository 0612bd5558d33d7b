#include "PlaybackFixture.h"

#include "engine/SongSwitch.h"

#include <memory>

namespace
{
using Note = PlaybackFixture::Note;

// Song A plays on channel 0: Tr1 in eighths (24 ticks), a loop of three
// steps (72 ticks), notes 60, 61, 62. Song B, prepared for the switch, plays
// on channel 1 in quarters (48 ticks), notes 72, 73, ..., at 90 BPM, with
// its own volume and program.
class SongSwitchTest : public PlaybackFixture
{
protected:
    void SetUp() override
    {
        PlaybackFixture::SetUp();
        takeBackQueuedSong();
        takeSwitchedSong();
        fillTrack (0, 3);
        setLoop (0, 0, 2);

        songB = std::make_unique<PreparedSong>();
        captureSequenceTables (songB->tables);
        for (int s = 0; s < numSteps; ++s)
        {
            songB->tables.steps[0][s].Note[0] = static_cast<std::uint8_t> (72 + s % 24);
            songB->tables.steps[0][s].GateTime = 3;
        }
        songB->tables.props[0].StepTime = 2;
        songB->tables.props[0].LoopOn = 0;
        songB->tables.channel[0] = 1;
        songB->tables.volume[1] = 77;
        songB->tables.program[1] = 5;
        songB->bpm = 90;
        songB->scale = scale.load();
        songB->routing[0] = routing[0].load();
    }

    void TearDown() override
    {
        takeBackQueuedSong();
        takeSwitchedSong();
        syncSource = syncInternal;
        PlaybackFixture::TearDown();
    }

    // Starts song A, queues B at tick `queueAt` and plays to tick `until`.
    void playAndQueue (SongSwitch at, int queueAt, int until)
    {
        songB->at = at;
        togglePlay();
        run (queueAt);
        ASSERT_TRUE (queueSongSwitch (songB.get()));
        EXPECT_TRUE (songSwitchQueued());
        run (until - queueAt);
    }

    // Song B's volume and program on channel 1, {tick, status, value}, as
    // they were sent before its first note-on.
    std::vector<std::vector<int>> settingsBeforeFirstNote() const
    {
        std::vector<std::vector<int>> out;
        for (const auto& s : recorder.sent)
        {
            if (s.port != RecordingHost::Port::TestSound)
                continue;
            if (s.bytes[0] == 0x91 && s.bytes[2] > 0)
                break;
            if (s.bytes[0] == 0xB1 && s.bytes[1] == 7)
                out.push_back ({ static_cast<int> (s.simulatedTime), 0xB1, s.bytes[2] });
            if (s.bytes[0] == 0xC1)
                out.push_back ({ static_cast<int> (s.simulatedTime), 0xC1, s.bytes[1] });
        }
        return out;
    }

    std::unique_ptr<PreparedSong> songB;
};

// At each switch point the old song's note ends and every track begins the
// new song at its loop start on that very tick, in the new song's channel,
// whose volume and program go out first.
TEST_F (SongSwitchTest, TheSwitchLandsOnItsPointAndEndsTheOldNotesThere)
{
    struct Case
    {
        SongSwitch at;
        int switchTick;
        std::vector<Note> lastOfA; // A's last note, ended by the switch
    };
    // Queued at tick 30: the next bar begins at 192, A's loop wraps at 72,
    // Tr1's next step begins at 48.
    const Case cases[] {
        { switchNextBar, 192, { { 168, 0, 61, 95 }, { 192, 0, 61, 0 } } },
        { switchLoopEnd, 72, { { 48, 0, 62, 95 }, { 72, 0, 62, 0 } } },
        { switchNow, 48, { { 24, 0, 61, 95 }, { 48, 0, 61, 0 } } },
    };
    for (const auto& c : cases)
    {
        SetUp();
        playAndQueue (c.at, 30, c.switchTick + 49);
        const auto a = notes (0);
        const std::vector<Note> tail (a.end() - static_cast<long> (c.lastOfA.size()), a.end());
        EXPECT_EQ (tail, c.lastOfA) << songSwitchNames[c.at];

        const std::vector<Note> b { { c.switchTick, 1, 72, 95 }, { c.switchTick + 48, 1, 72, 0 }, { c.switchTick + 48, 1, 73, 95 } };
        EXPECT_EQ (notes (1), b) << songSwitchNames[c.at];
        const std::vector<std::vector<int>> settings { { c.switchTick, 0xB1, 77 }, { c.switchTick, 0xC1, 5 } };
        EXPECT_EQ (settingsBeforeFirstNote(), settings) << songSwitchNames[c.at];
        EXPECT_EQ (bpm.load(), 90) << songSwitchNames[c.at];

        auto* old = takeSwitchedSong();
        ASSERT_EQ (old, songB.get()) << songSwitchNames[c.at];
        EXPECT_EQ (old->tables.steps[0][0].Note[0], 60) << "the object now holds the song that played";
        EXPECT_EQ (old->bpm, 120);
        EXPECT_TRUE (old->tempoTaken);
        EXPECT_FALSE (songSwitchQueued());
    }
}

// The switch is not a wrap or jump of Tr1: the MIDI clock goes on every two
// ticks without a song position, Start or Continue.
TEST_F (SongSwitchTest, TheClockGoesOnWithoutASongPosition)
{
    syncOn = 1;
    playAndQueue (switchNow, 30, 200);
    int previous = -1;
    for (const auto& s : recorder.sent)
        if (s.port == RecordingHost::Port::Clock && s.bytes[0] == 0xF8)
        {
            if (previous >= 0)
                EXPECT_EQ (static_cast<int> (s.simulatedTime) - previous, 2) << "at tick " << s.simulatedTime;
            previous = static_cast<int> (s.simulatedTime);
        }
    for (const auto& event : clockEvents())
        EXPECT_NE (event.tick, 48) << "message " << int (event.bytes[0]) << " at the switch";
}

// A cancelled switch never happens; a stop leaves a queued switch for the
// message thread, which makes it while stopped.
TEST_F (SongSwitchTest, CancelledOrStoppedBeforeItsPointNothingSwitches)
{
    playAndQueue (switchNextBar, 30, 100);
    EXPECT_EQ (takeBackQueuedSong(), songB.get());
    run (200);
    EXPECT_TRUE (notes (1).empty());
    EXPECT_EQ (takeSwitchedSong(), nullptr);

    SetUp();
    playAndQueue (switchNow, 30, 40);
    togglePlay();
    run (100);
    EXPECT_TRUE (notes (1).empty());
    EXPECT_EQ (takeSwitchedSong(), nullptr);
    EXPECT_EQ (takeBackQueuedSong(), songB.get());
}

// The tick judges the switch point from what was queued, not from the
// object, which the message thread may take back and free (and the memory
// be used again) until the tick has claimed it: here the object's point
// changes under the queue, as freed memory would.
TEST_F (SongSwitchTest, TheSwitchPointIsTheOneQueued)
{
    playAndQueue (switchNextBar, 30, 30);
    songB->at = switchNow;
    run (100);
    EXPECT_TRUE (notes (1).empty()) << "switched at a step, not at the bar line";
    run (100);
    ASSERT_FALSE (noteOnTicks (1).empty());
    EXPECT_EQ (noteOnTicks (1).front(), 192);
}

// Bars of a sync source: a start 96 ticks into a bar of 144 reaches the
// next bar line 48 ticks later; the source's tempo stays in charge.
TEST_F (SongSwitchTest, ABarPlacedByASyncSourceAndItsTempoRule)
{
    syncSource = syncMidiClock;
    songB->at = switchNextBar;
    placeBar (96 + 144, 144);
    startFollowedPlayback (true, 0);
    ASSERT_TRUE (queueSongSwitch (songB.get()));
    run (100);
    EXPECT_EQ (noteOnTicks (1), (std::vector<int> { 48, 96 }));
    EXPECT_EQ (bpm.load(), 120);
    auto* old = takeSwitchedSong();
    ASSERT_NE (old, nullptr);
    EXPECT_FALSE (old->tempoTaken);
    EXPECT_EQ (old->bpm, 90) << "the new tempo stays in the object";
}
} // namespace
