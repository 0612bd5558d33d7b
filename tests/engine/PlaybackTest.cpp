#include "PlaybackFixture.h"

#include <functional>
#include <utility>

namespace
{
using Note = PlaybackFixture::Note;

class PlaybackTest : public PlaybackFixture {};

struct GateCase
{
    int gateLevel;
    std::vector<Note> expected;
};

TEST_F (PlaybackTest, GateLevelsEndNotesInsideTheStepAndNoteOffComesFirst)
{
    const GateCase cases[] {
        { 0, { { 0, 0, 60, 95 }, { 12, 0, 60, 0 }, { 48, 0, 61, 95 }, { 60, 0, 61, 0 }, { 96, 0, 62, 95 } } },
        { 1, { { 0, 0, 60, 95 }, { 24, 0, 60, 0 }, { 48, 0, 61, 95 }, { 72, 0, 61, 0 }, { 96, 0, 62, 95 } } },
        { 3, { { 0, 0, 60, 95 }, { 48, 0, 60, 0 }, { 48, 0, 61, 95 }, { 96, 0, 61, 0 }, { 96, 0, 62, 95 } } },
    };
    for (const auto& c : cases)
    {
        SetUp();
        fillTrack (0, 2, c.gateLevel);
        togglePlay();
        run (97);
        EXPECT_EQ (notes (0), c.expected) << "gate level " << c.gateLevel;
    }
}

TEST_F (PlaybackTest, TiedStepsHoldTheNoteUntilTheFirstBoundaryThatIsNotATie)
{
    struct Case
    {
        std::uint8_t lastMuteTie;
        std::vector<Note> expected;
    };
    const Case cases[] {
        { muteTieNone, { { 0, 0, 60, 95 }, { 144, 0, 60, 0 }, { 144, 0, 63, 95 }, { 168, 0, 63, 0 } } },
        { muteTieMute, { { 0, 0, 60, 95 }, { 144, 0, 60, 0 } } },
    };
    for (const auto& c : cases)
    {
        SetUp();
        fillTrack (0, 2, 0);
        steps[0][0].GateTime = 3;
        steps[0][1].MuteTie = muteTieTie; // a short gate on a tie must not end the held note
        steps[0][2].MuteTie = muteTieTie;
        steps[0][3].MuteTie = c.lastMuteTie;
        steps[0][3].GateTime = 1;
        togglePlay();
        run (170);
        EXPECT_EQ (notes (0), c.expected) << "step 3 MuteTie " << int (c.lastMuteTie);
    }
}

TEST_F (PlaybackTest, WrappingLoopPlaysAcrossTheEndAndResendsTheSongPositionOnlyOnTheWrapToStepZero)
{
    fillTrack (0, 4);
    setLoop (0, 28, 3);
    syncOn = 1;
    recorder.registeredEvents = E_PLAYPOS1;
    togglePlay();
    run (13 * 12);

    EXPECT_EQ (stepsPlayed (0), (std::vector<int> { 0, 1, 2, 3, 28, 29, 30, 31, 0, 1, 2, 3, 28 }));
    const std::vector<ClockMessage> expected {
        { 0, { 0xF2, 0x00, 0x00 } }, { 0, { 0xFB } }, // start
        { 96, { 0xF2, 0x00, 0x00 } },                  // 31 -> 0, but nothing at 3 -> 28
    };
    EXPECT_EQ (clockEvents(), expected);
}

TEST_F (PlaybackTest, TrackWithEveryStepSkippedStaysSilentWhileTheOthersPlay)
{
    fillTrack (0, 2);
    fillTrack (1, 4);
    for (auto& step : steps[1])
        step.Skip = 1;
    togglePlay();
    run (193);

    EXPECT_TRUE (notes (1).empty());
    EXPECT_EQ (allSkipped[1].load(), 1);
    EXPECT_EQ (allSkipped[0].load(), 0);
    EXPECT_EQ (noteOnTicks (0), (std::vector<int> { 0, 48, 96, 144, 192 }));
}

TEST_F (PlaybackTest, PlainRestartKeepsThePhaseOfTheTracksFromTheCurrentTracksStep)
{
    // Tr1 "1/4", Tr2 "1/8", both started at step 0 and stopped after 80
    // ticks: Tr1 is 32 ticks into step 1, Tr2 8 ticks into step 3. With Tr1
    // current, Tr1 restarts step 1 and Tr2 moves back as far (to the start
    // of step 2); with Tr2 current, Tr2 restarts step 3 and Tr1 moves back 8
    // ticks, to tick 24 of step 1.
    struct Case
    {
        std::uint8_t current;
        int savedStep0, savedTick0, savedStep1, savedTick1;
        int nextOn0, nextOn1; // ticks after the restart
    };
    const Case cases[] {
        { 0, 1, 0, 2, 0, 48, 24 },
        { 1, 1, 24, 3, 0, 24, 24 },
    };
    for (const auto& c : cases)
    {
        SetUp();
        fillTrack (0, 2);
        fillTrack (1, 3);
        actvTrk = c.current;
        togglePlay();
        run (80);
        togglePlay();
        recorder.clear();
        togglePlay();
        const int restart = tickCount;
        run (50);

        EXPECT_EQ (savedStep[0], c.savedStep0) << "current Tr" << c.current + 1;
        EXPECT_EQ (savedTick[0], c.savedTick0) << "current Tr" << c.current + 1;
        EXPECT_EQ (savedStep[1], c.savedStep1) << "current Tr" << c.current + 1;
        EXPECT_EQ (savedTick[1], c.savedTick1) << "current Tr" << c.current + 1;
        const auto on0 = noteOnTicks (0);
        const auto on1 = noteOnTicks (1);
        ASSERT_GE (on0.size(), 2u);
        ASSERT_GE (on1.size(), 2u);
        EXPECT_EQ (on0[0], restart); // both sound in the first tick
        EXPECT_EQ (on1[0], restart);
        EXPECT_EQ (on0[1] - restart, c.nextOn0);
        EXPECT_EQ (on1[1] - restart, c.nextOn1);
    }
}

TEST_F (PlaybackTest, FirstStartAfterAResetBeginsEveryTrackAtStepZero)
{
    // Whatever track is current and however long its steps, a start right
    // after a reset plays step 0 of every track in the first tick.
    for (std::uint8_t current = 0; current < numTracks; ++current)
    {
        SetUp();
        fillTrack (0, 2);
        fillTrack (1, 4);
        fillTrack (2, 3);
        trackProps[2].Tripret = 1;
        fillTrack (3, 5);
        actvTrk = current;
        recorder.registeredEvents = E_PLAYPOS1 | E_PLAYPOS2 | E_PLAYPOS3 | E_PLAYPOS4;
        togglePlay();
        run (48);

        EXPECT_EQ (stepsPlayed (0), (std::vector<int> { 0 })) << "current Tr" << current + 1;
        EXPECT_EQ (stepsPlayed (1), (std::vector<int> { 0, 1, 2, 3 })) << "current Tr" << current + 1;
        EXPECT_EQ (stepsPlayed (2), (std::vector<int> { 0, 1, 2 })) << "current Tr" << current + 1;
        EXPECT_EQ (stepsPlayed (3).size(), 8u) << "current Tr" << current + 1;
        EXPECT_EQ (noteOnTicks (3).front(), 0) << "current Tr" << current + 1;
    }
}

TEST_F (PlaybackTest, RestartMovesBackAroundAWrappingLoop)
{
    // Tr2 "1/16" loops 28..3 beside Tr1, "1/1" and current. The first start
    // begins both at step 0; the restart after 180 ticks moves Tr2 back 179
    // ticks through the loop (from 28 to 3, and over the end of the track
    // from 0 to 31) and must land on the same phase of Tr2 against Tr1's step.
    trackProps[0].StepTime = 0;
    fillTrack (1, 4);
    setLoop (1, 28, 3);
    recorder.registeredEvents = E_PLAYPOS2;
    togglePlay();
    run (1);
    const auto firstStart = std::make_pair (savedStep[1], savedTick[1]);
    run (179);
    togglePlay();
    togglePlay();
    run (1);

    EXPECT_EQ (firstStart, std::make_pair (std::uint8_t { 0 }, std::uint16_t { 0 }));
    EXPECT_EQ (stepsPlayed (1), (std::vector<int> { 0, 1, 2, 3, 28, 29, 30, 31, 0, 1, 2, 3, 28, 29, 30, 0 }));
    EXPECT_EQ (savedStep[0], 0);
    EXPECT_EQ (savedTick[0], 0);
    EXPECT_EQ (savedStep[1], 0);
    EXPECT_EQ (savedTick[1], 0);
}

TEST_F (PlaybackTest, RestartAfterTheBlocksShrankBelowThePlayPositionStartsInsideTheTrack)
{
    fillTrack (0, 2);
    fillTrack (1, 5);
    setBlocks (1, 2);
    togglePlay();
    run (300); // Tr2 ("1/32", 6 ticks) is past step 32
    togglePlay();
    ASSERT_GE (playStep[1].load(), 32);
    setBlocks (1, 1);
    recorder.registeredEvents = E_PLAYPOS2;
    togglePlay();
    run (20);

    EXPECT_EQ (stepsPlayed (1), (std::vector<int> { 0, 1, 2, 3 }));
}

TEST_F (PlaybackTest, SkippedStepWhereAStartBeginsTakesNoTime)
{
    // The first sounding step after the skipped one plays in the first tick,
    // and the track is not taken for one whose every step is skipped.
    struct Case
    {
        const char* name;
        int ticksBeforeStop; // 0: no run before, the start follows the reset
        std::uint8_t skipped;
        std::vector<int> expectedSteps;
    };
    const Case cases[] {
        { "first start after a reset", 0, 0, { 1, 2 } },
        { "restart in an interrupted step", 66, 5, { 6, 7 } },
    };
    for (const auto& c : cases)
    {
        SetUp();
        fillTrack (0, 4);
        recorder.registeredEvents = E_PLAYPOS1;
        if (c.ticksBeforeStop > 0)
        {
            togglePlay();
            run (c.ticksBeforeStop);
            togglePlay();
        }
        steps[0][c.skipped].Skip = 1;
        recorder.clear();
        const int start = tickCount;
        togglePlay();
        run (1);
        EXPECT_EQ (allSkipped[0].load(), 0) << c.name;
        run (12);

        EXPECT_EQ (stepsPlayed (0), c.expectedSteps) << c.name;
        EXPECT_EQ (noteOnTicks (0), (std::vector<int> { start, start + 12 })) << c.name;
    }
}

TEST_F (PlaybackTest, PlayPositionMovedInsideAStepIsTheStepThatPlaysNext)
{
    // "1/16" steps of 12 ticks; each change comes 6 ticks into a step.
    struct Case
    {
        const char* name;
        std::uint8_t blocks;
        int playingStep;
        void (*change)();
        std::vector<int> expectedSteps; // from the step playing at the change on
    };
    const Case cases[] {
        { "blocks 3 to 1, viewing the last block", 3, 70, [] { setBlocks (0, 1); }, { 70, 0, 1 } },
        { "blocks 3 to 1, block follow off", 3, 70,
          [] { blockFollow[0] = 0; currentBlock[0] = 0; setBlocks (0, 1); }, { 70, 0, 1 } },
        { "loop ending before the playing step", 1, 20,
          [] { trackProps[0].LoopOn = 1; loopFirst[0] = 4; loopLast[0] = 19; }, { 20, 4, 5 } },
        { "playing step turned SKIP", 1, 5, [] { steps[0][5].Skip = 1; }, { 5, 6, 7 } },
    };
    for (const auto& c : cases)
    {
        SetUp();
        fillTrack (0, 4);
        setBlocks (0, c.blocks);
        recorder.registeredEvents = E_PLAYPOS1;
        togglePlay();
        run (c.playingStep * 12 + 6);
        c.change();
        run (24);

        const auto played = stepsPlayed (0);
        ASSERT_GE (played.size(), 3u) << c.name;
        EXPECT_EQ (std::vector<int> (played.end() - 3, played.end()), c.expectedSteps) << c.name;
    }
}

TEST_F (PlaybackTest, CueBehindTheLoopEndPlaysOnceThenRunsOnAndWrapsIntoTheLoop)
{
    fillTrack (0, 4);
    setLoop (0, 4, 11);
    recorder.registeredEvents = E_PLAYPOS1;
    togglePlay();
    run (72); // steps 0..5
    cueStep (20, 0);
    run (12 * 26);

    std::vector<int> expected { 0, 1, 2, 3, 4, 5 };
    for (int s = 20; s < 32; ++s)
        expected.push_back (s);
    for (int s = 0; s < 12; ++s)
        expected.push_back (s);
    expected.push_back (4);
    expected.push_back (5);
    EXPECT_EQ (stepsPlayed (0), expected);
}

TEST_F (PlaybackTest, MutingSilencesEachTrackAtItsOwnNextBoundary)
{
    struct Case
    {
        const char* name;
        void (*mute) (bool on);
    };
    const Case cases[] {
        { "Mute pad", [] (bool on) { muteAll = on ? 1 : 0; } },
        { "track Mute", [] (bool on) { trackProps[0].Mute = trackProps[1].Mute = on ? 1 : 0; } },
    };
    for (const auto& c : cases)
    {
        SetUp();
        fillTrack (0, 2);
        fillTrack (1, 3);
        togglePlay();
        run (10);
        c.mute (true);
        run (90);
        c.mute (false);
        run (45);

        EXPECT_EQ (notes (0), (std::vector<Note> { { 0, 0, 60, 95 }, { 48, 0, 60, 0 }, { 144, 0, 63, 95 } })) << c.name;
        EXPECT_EQ (notes (1), (std::vector<Note> { { 0, 1, 60, 95 }, { 24, 1, 60, 0 }, { 120, 1, 65, 95 },
                                                  { 144, 1, 65, 0 }, { 144, 1, 66, 95 } })) << c.name;
    }
}

TEST_F (PlaybackTest, StopEndsSoundingNotesAndKeepsThePositions)
{
    fillTrack (0, 2);
    fillTrack (1, 3, 3, 70);
    togglePlay();
    run (30);
    recorder.clear();
    togglePlay();

    EXPECT_EQ (playing.load(), 0);
    EXPECT_EQ (notes(), (std::vector<Note> { { 29, 0, 60, 0 }, { 29, 1, 71, 0 } }));
    EXPECT_EQ (playStep[0].load(), 0);
    EXPECT_EQ (playStep[1].load(), 1);
    EXPECT_EQ (tickInStep[0].load(), 30);
    run (20);
    EXPECT_EQ (notes().size(), 2u); // a stopped tick sends nothing
}

TEST_F (PlaybackTest, ScriptEventsReportTransportAndTheTracksStartingASteps)
{
    trackProps[0].StepTime = 2;
    trackProps[1].StepTime = 3;
    trackProps[2].StepTime = 4;
    trackProps[3].StepTime = 2;
    recorder.registeredEvents = E_PLAYBACK | E_PLAYPOS | E_PLAYPOS3;
    togglePlay();
    run (49);
    togglePlay();

    const std::vector<std::pair<std::uint32_t, int>> expected {
        { E_PLAYBACK, 1 },
        { E_PLAYPOS3, 0 }, { E_PLAYPOS, 0xF }, // tick 0: every track
        { E_PLAYPOS3, 1 }, { E_PLAYPOS, 0x4 }, // tick 12
        { E_PLAYPOS3, 2 }, { E_PLAYPOS, 0x6 }, // tick 24
        { E_PLAYPOS3, 3 }, { E_PLAYPOS, 0x4 }, // tick 36
        { E_PLAYPOS3, 4 }, { E_PLAYPOS, 0xF }, // tick 48
        { E_PLAYBACK, 0 },
    };
    EXPECT_EQ (recorder.scriptEvents, expected);
}

TEST_F (PlaybackTest, NotesAreFittedToTheScaleAndSwitchedOffAsSounded)
{
    fillTrack (0, 2, 3, 61);
    fitToScaleDir = 2; // up, C major: 61 -> 62, 62 stays
    togglePlay();
    run (49);

    EXPECT_EQ (notes (0), (std::vector<Note> { { 0, 0, 62, 95 }, { 48, 0, 62, 0 }, { 48, 0, 62, 95 } }));
    EXPECT_EQ (stepNotes[0][0].load(), 62);     // the stored note of step 1
    EXPECT_EQ (soundingNotes[0][0].load(), 62);
    run (48);
    EXPECT_EQ (notes (0).back(), (Note { 96, 0, 64, 95 })); // 63 -> 64
    EXPECT_EQ (stepNotes[0][0].load(), 63);
}

TEST_F (PlaybackTest, StartUpNormalisesTheTimeBases)
{
    struct Case
    {
        std::uint16_t timeBaseIn, exportIn;
        std::uint16_t timeBaseOut, exportOut;
        std::uint8_t perClock;
    };
    const Case cases[] {
        { 48, 480, 48, 480, 2 },
        { 50, 480, 48, 450, 2 },  // export becomes a multiple of the unrounded base
        { 96, 30, 96, 96, 4 },    // export at least the time base
        { 10, 480, 24, 480, 1 },  // never below one clock per tick
    };
    autoResume = 0;
    for (const auto& c : cases)
    {
        timeBase = c.timeBaseIn;
        timeBaseExport = c.exportIn;
        initialisePlayback (nullptr);
        EXPECT_EQ (timeBase.load(), c.timeBaseOut) << c.timeBaseIn;
        EXPECT_EQ (timeBaseExport, c.exportOut) << c.timeBaseIn;
        EXPECT_EQ (ticksPerClock.load(), c.perClock) << c.timeBaseIn;
    }
    timeBaseExport = 480;
    autoResume = 1;
}
} // namespace
