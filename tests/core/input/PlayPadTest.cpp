#include "PlaybackFixture.h"

#include "controller/entry/StepEntry.h"
#include "controller/input/PadInput.h"
#include "controller/leds/LedFeedback.h"
#include "controller/profiles/ControllerProfiles.h"

#include <functional>
#include <utility>

namespace
{
using Note = PlaybackFixture::Note;

// Play with the pads held beside it: the controller's togglePlay over the
// engine's playback.
class PlayPadTest : public PlaybackFixture
{
protected:
    void SetUp() override
    {
        PlaybackFixture::SetUp();
        controllerType = LaunchpadMk1;
        editState = Idle;
        std::fill (std::begin (padDown), std::end (padDown), 0);
        clearKeyPadNotes();
    }

    static void togglePlay() { ::togglePlay(); }
};

TEST_F (PlayPadTest, ShiftPlayRestartsEveryTrackAtTheCurrentTracksNextBoundary)
{
    fillTrack (0, 2);
    fillTrack (1, 4);
    syncOn = 1;
    recorder.registeredEvents = E_PLAYPOS1 | E_PLAYPOS2;
    togglePlay();
    run (30);
    editState = ShiftHeld;
    togglePlay();
    editState = Idle;
    run (31);

    EXPECT_EQ (playing.load(), 1);
    EXPECT_EQ (stepsPlayed (0), (std::vector<int> { 0, 0 }));
    // Tr2 repeats step 2 at tick 36 while the restart waits for Tr1's
    // boundary at tick 48.
    EXPECT_EQ (stepsPlayed (1), (std::vector<int> { 0, 1, 2, 2, 0, 1 }));
    const std::vector<ClockMessage> expected {
        { 0, { 0xF2, 0x00, 0x00 } }, { 0, { 0xFB } }, { 48, { 0xF2, 0x00, 0x00 } },
    };
    EXPECT_EQ (clockEvents(), expected);
}

TEST_F (PlayPadTest, StartVariantsChooseWhereTheCurrentTrackBegins)
{
    // Stopped 60 ticks into a run of "1/16" steps (Tr1 on step 5), then
    // restarted 20 ticks, stopped again and started with each variant.
    struct Case
    {
        const char* name;
        int editStateValue;
        int padHeld;
        std::vector<int> expectedSteps;
    };
    const Case cases[] {
        { "plain", Idle, -1, { 6, 7 } },      // the interrupted step again
        { "held step", StepsHeld, -1, { 9, 10 } },
        { "pad 39", Idle, resumePad, { 5, 6 } }, // the position of the last plain start
        { "shift", ShiftHeld, -1, { 0, 1 } },
    };
    for (const auto& c : cases)
    {
        SetUp();
        fillTrack (0, 4);
        recorder.registeredEvents = E_PLAYPOS1;
        togglePlay();
        run (66); // Tr1 6 ticks into step 5
        togglePlay();
        togglePlay(); // plain start: saves step 5, tick 0
        run (20);     // into step 6
        togglePlay();
        recorder.clear();

        targetStep = 9;
        editState = c.editStateValue;
        if (c.padHeld >= 0)
            padDown[c.padHeld] = 1;
        togglePlay();
        editState = Idle;
        std::fill (std::begin (padDown), std::end (padDown), 0);
        run (13);

        EXPECT_EQ (stepsPlayed (0), c.expectedSteps) << c.name;
    }
}

TEST_F (PlayPadTest, StopDropsTheRestartAndCueRequestsOfTheRunItEnds)
{
    // Tr1 "1/16" (current), Tr2 "1/4". Each case leaves a request behind at a
    // stop; the start after it must not take it.
    const auto playWith = [] (int state, int pad) {
        editState = state;
        if (pad >= 0)
            padDown[pad] = 1;
        togglePlay();
        editState = Idle;
        std::fill (std::begin (padDown), std::end (padDown), 0);
    };
    // Plain start, 30 ticks, stop and plain start again (Tr1 saved at step 2,
    // Tr2 at tick 24 of step 0), 30 ticks, then Play with Shift: the restart
    // waits for Tr1's boundary, which the stop comes before.
    const auto restartRequestThenStop = [&] {
        togglePlay();
        run (30);
        togglePlay();
        togglePlay();
        run (30);
        playWith (ShiftHeld, -1);
        togglePlay();
    };
    // A cue of Tr2 while stopped, a start that does not look at it, 30 ticks, stop.
    const auto cueBeforeAStartThatIgnoresIt = [&] (int state, int pad) {
        cueStep (0, 1);
        playWith (state, pad);
        run (30);
        togglePlay();
    };

    struct Case
    {
        const char* name;
        std::function<void()> before;
        std::function<void()> start;
        std::vector<int> expected0, expected1;
    };
    const Case cases[] {
        { "restart request, then a held step", restartRequestThenStop,
          [&] { targetStep = 9; playWith (StepsHeld, -1); }, { 9, 10, 11 }, { 1 } },
        { "restart request, then pad 39", restartRequestThenStop,
          [&] { playWith (Idle, resumePad); }, { 2, 3, 4 }, { 0, 1 } },
        { "cue while stopped, Shift start", [&] { cueBeforeAStartThatIgnoresIt (ShiftHeld, -1); },
          togglePlay, { 2, 3, 4 }, { 0, 1 } },
        { "cue while stopped, pad 39 start", [&] { cueBeforeAStartThatIgnoresIt (Idle, resumePad); },
          togglePlay, { 2, 3, 4 }, { 0, 1 } },
        { "cue while playing, stopped before the boundary",
          [&] { togglePlay(); run (30); cueStep (2, 1); togglePlay(); },
          togglePlay, { 2, 3, 4 }, { 0, 1 } },
    };
    for (const auto& c : cases)
    {
        SetUp();
        std::fill (std::begin (savedStep), std::end (savedStep), 0);
        std::fill (std::begin (savedTick), std::end (savedTick), 0);
        fillTrack (0, 4);
        fillTrack (1, 2);
        recorder.registeredEvents = E_PLAYPOS1 | E_PLAYPOS2;
        c.before();
        recorder.clear();
        c.start();
        run (25);

        EXPECT_EQ (stepsPlayed (0), c.expected0) << c.name;
        EXPECT_EQ (stepsPlayed (1), c.expected1) << c.name;
    }
}

TEST_F (PlayPadTest, ResetStopsPlaybackEvenWithShiftHeld)
{
    fillTrack (0, 2);
    togglePlay();
    run (60);
    editState = ShiftHeld;
    resetPlayback (0);

    EXPECT_EQ (playing.load(), 0);
    EXPECT_EQ (restartTrack.load(), none);
    EXPECT_EQ (nextStep[0].load(), 0);
    EXPECT_EQ (playStep[0].load(), 0);
    EXPECT_EQ (getStepStatus (0, 0), StepStatus::Off); // the sequence was cleared
    const auto sent = notes (0);
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (sent.back(), (Note { 59, 0, 61, 0 }));
}

// The key notes and the step preview belong to the message thread: when
// playback moves the current block on, the tick only reports it, and the
// drawing pass on the message thread ends them. A tick ending them itself could take a key
// slot that the message thread is filling and send its note-off first.
TEST_F (PlayPadTest, BlockFollowLeavesTheKeyNotesAndThePreviewToTheMessageThread)
{
    fillTrack (0, 5); // 6 ticks a step
    trackProps[0].Blocks = 2;
    loopFirst[0] = 0;
    loopLast[0] = 63;
    steps[0][33].Note[0] = 90; // heard before step 33 only from the preview
    stepPreviewOnPlayback = 1;
    togglePlay();
    run (1);
    keyNoteOn (3, 50, true);
    startStepPreview (33);
    recorder.clear();

    run (32 * 6);
    ASSERT_EQ (currentBlock[0].load(), 1);
    for (const auto& n : notes())
        EXPECT_TRUE (n.note != 50 && n.note != 90) << "the tick ended note " << n.note;
    EXPECT_EQ (keySlot[3], 50);

    recorder.clear();
    showReportedPlayback();
    std::vector<std::pair<int, int>> ended;
    for (const auto& n : notes())
        ended.emplace_back (n.note, n.velocity);
    EXPECT_EQ (ended, (std::vector<std::pair<int, int>> { { 90, 0 }, { 50, 0 } }));
    EXPECT_EQ (keySlot[3], none);
    EXPECT_EQ (previewStep, none);
    stepPreviewOnPlayback = 0;
}
} // namespace
