// Frames on the wire: only changed pads, whole frames after a refresh
// request, flashes, the blink of the held step, overlays, the play position.

#include "LedFixture.h"

#include "engine/Host.h"

#include <map>
#include <utility>

namespace
{
class LedFrame : public LedFixture
{
protected:
    // The colours one pad was sent with, in order.
    std::vector<int> coloursSentTo (int pad) const
    {
        std::vector<int> colours;
        for (const auto& bytes : sentToController())
            for (int colour = Off; colour <= Amber; ++colour)
                if (bytes == mk1 (pad, colour))
                    colours.push_back (colour);
        return colours;
    }

    static void giveNote (std::uint8_t step, std::uint8_t note) { steps[0][step].Note[0] = note; }
};

std::vector<LedFixture::Bytes> wholeFrame (const std::vector<int>& colours)
{
    std::vector<LedFixture::Bytes> frame;
    for (int pad = 0; pad < numPads; ++pad)
        frame.push_back (LedFixture::mk1 (pad, colours[static_cast<std::size_t> (pad)]));
    return frame;
}

TEST_F (LedFrame, FirstFrameGoesOutWholeThenOnlyChangesAndWholeAgainAfterARefreshRequest)
{
    std::vector<int> colours (numPads, Off);
    colours[64] = Amber; // current track
    colours[68] = Amber; // current block
    EXPECT_EQ (sentBy (renderLeds), wholeFrame (colours));
    EXPECT_EQ (recorder.screenRefreshes, 1);

    // [F1] has no action: its press and release change no colour.
    EXPECT_TRUE (sentBy ([] { padEvent (76, none, Press); }).empty());
    EXPECT_TRUE (sentBy ([] { padEvent (76, none, Release); }).empty());

    giveNote (3, 60);
    EXPECT_EQ (sentBy (renderLeds), (std::vector<Bytes> { mk1 (3, Amber) }));

    requestFullLedRefresh();
    colours[3] = Amber;
    EXPECT_EQ (sentBy (renderLeds), wholeFrame (colours));
    EXPECT_TRUE (sentBy (renderLeds).empty());
}

TEST_F (LedFrame, FlashShowsColourNothingColourNothingThenTheFrameColour)
{
    giveNote (10, 60);
    renderLeds();

    requestFlash (10, Red);
    std::vector<std::vector<int>> perPass;
    for (int pass = 0; pass < 6; ++pass)
    {
        recorder.clear();
        blinkPass();
        perPass.push_back (coloursSentTo (10));
    }
    const std::vector<std::vector<int>> expected { { Red }, { Amber }, { Red }, { Amber }, {}, {} };
    EXPECT_EQ (perPass, expected);
    EXPECT_EQ (sentColour[10], Amber);
}

TEST_F (LedFrame, StepFlashesAreTakenForTheStepsOfTheCurrentBlockOnly)
{
    setBlocks (0, 2);
    currentBlock[0] = 1;
    renderLeds();

    stepFlash[35] = Green; // step 3 of block 1: pad 3
    stepFlash[4] = Red;    // block 0 is not shown
    recorder.clear();
    blinkPass();
    EXPECT_EQ (sentToController(), (std::vector<Bytes> { mk1 (3, Green) }));
    EXPECT_EQ (stepFlash[4], 0);
    blinkPass();
    EXPECT_TRUE (coloursSentTo (4).empty());
}

TEST_F (LedFrame, HeldStepBlinksFourPassesGreenTwoPassesNoteColourAndAPressRestartsTheCycle)
{
    giveNote (5, 60);
    editState = StepsHeld;
    targetStep = 5;
    selectionAnchor = selectionEnd = 5;
    renderLeds();
    EXPECT_EQ (sentColour[5], Amber);

    restartBlink();
    std::vector<int> passesSendingPad5;
    std::vector<int> colours;
    auto runPasses = [&] (int from, int to)
    {
        for (int pass = from; pass <= to; ++pass)
        {
            recorder.clear();
            blinkPass();
            for (const int colour : coloursSentTo (5))
            {
                passesSendingPad5.push_back (pass);
                colours.push_back (colour);
            }
        }
    };
    runPasses (1, 11);
    EXPECT_EQ (passesSendingPad5, (std::vector<int> { 1, 5, 7, 11 }));
    EXPECT_EQ (colours, (std::vector<int> { Green, Amber, Green, Amber }));

    // A new press restarts the cycle: green again on the very next pass.
    restartBlink();
    passesSendingPad5.clear();
    colours.clear();
    runPasses (12, 17);
    EXPECT_EQ (passesSendingPad5, (std::vector<int> { 12, 16 }));
    EXPECT_EQ (colours, (std::vector<int> { Green, Amber }));
}

TEST_F (LedFrame, OverlayKeepsItsPadsUntilTheCountdownClearsIt)
{
    renderLeds();
    showGlyph ('X', 'P', Green);
    const auto shown = sentBy (renderLeds);
    ASSERT_EQ (shown.size(), 17u); // the lit pixels of X and P
    EXPECT_EQ (shown.front(), mk1 (0, Green));

    // Pad 1 gets a note and pad 3 a selection: computed, but not shown yet.
    giveNote (1, 60);
    selectionAnchor = selectionEnd = 3;
    EXPECT_TRUE (sentBy (renderLeds).empty());

    for (int pass = 1; pass < 10; ++pass)
        EXPECT_TRUE (sentBy (overlayCountdownPass).empty()) << "pass " << pass;

    const auto cleared = sentBy (overlayCountdownPass);
    ASSERT_EQ (cleared.size(), 19u); // the 17 pixels go dark, pads 1 and 3 light
    EXPECT_EQ (cleared[0], mk1 (0, Off));
    EXPECT_EQ (cleared[1], mk1 (1, Amber));
    EXPECT_EQ (cleared[2], mk1 (2, Off));
    EXPECT_EQ (cleared[3], mk1 (3, Green));
    EXPECT_TRUE (sentBy (overlayCountdownPass).empty());
}

TEST_F (LedFrame, PlaybackMovesThePositionMarkerAndThePlayingKey)
{
    trackProps[0].StepTime = 4; // "1/16": 12 ticks a step
    giveNote (1, keyNoteOf (7)); // step 1 plays the note of key 7, pad 48
    togglePlay();
    renderLeds();
    recorder.clear();

    tickAndShow();
    EXPECT_EQ (sentToController(), (std::vector<Bytes> { mk1 (0, Red) }));

    std::vector<Bytes> between;
    for (int t = 1; t < 12; ++t)
    {
        recorder.clear();
        tickAndShow();
        for (const auto& bytes : sentToController())
            between.push_back (bytes);
    }
    EXPECT_TRUE (between.empty());

    EXPECT_EQ (sentBy (tickAndShow), (std::vector<Bytes> { mk1 (0, Off), mk1 (1, Red), mk1 (48, Red) }));
    for (int t = 1; t < 12; ++t)
        tickAndShow();
    EXPECT_EQ (sentBy (tickAndShow), (std::vector<Bytes> { mk1 (1, Amber), mk1 (2, Red), mk1 (48, Off) }));

    togglePlay();
}

// The message thread may come to draw only after several ticks (a busy
// machine): the pads it then shows are those it shows drawing after every
// tick, whatever the ticks reported meanwhile (steps begun, markers taken
// away, a block followed).
TEST_F (LedFrame, ADrawingPassAfterSeveralTicksShowsWhatOneAfterEachTickShows)
{
    struct Case
    {
        const char* name;
        void (*change)();
    };
    const Case cases[] {
        { "playing step skipped", [] { steps[0][5].Skip = 1; } },
        { "steps ahead skipped", [] { steps[0][6].Skip = 1; steps[0][7].Skip = 1; } },
        { "every step skipped", [] { for (auto& step : steps[0]) step.Skip = 1; } },
        { "nothing changed, the block followed", [] {} },
    };
    constexpr int changeAt = 5 * 12 + 3; // inside step 5 of "1/16" steps
    constexpr int ticks = 34 * 12;       // into the second block
    const auto markerLayer = [] { return std::vector<int> (std::begin (positionLayer), std::end (positionLayer)); };

    for (const auto& c : cases)
    {
        std::vector<std::vector<int>> layerEachTick (ticks);
        std::vector<int> shownEachTick;
        for (const int lag : { 1, 5, 12, 13, 100 })
        {
            resetLedState();
            setBlocks (0, 2);
            trackProps[0].StepTime = 4;
            for (std::uint8_t s = 0; s < 64; s += 3)
                giveNote (s, keyNoteOf (s % numKeys));
            togglePlay();
            renderLeds();
            for (int t = 0; t < ticks; ++t)
            {
                if (t == changeAt)
                    c.change();
                const std::uint8_t stepBefore = playStep[0];
                tick();
                if ((t + 1) % lag != 0)
                    continue;
                showReportedPlayback();
                if (lag == 1)
                {
                    layerEachTick[static_cast<std::size_t> (t)] = markerLayer();
                    // A step just begun carries the marker.
                    if (playStep[0] != stepBefore && allSkipped[0] == 0)
                        ASSERT_EQ (positionLayer[playStep[0]], Red) << c.name << ", tick " << t;
                }
                ASSERT_EQ (markerLayer(), layerEachTick[static_cast<std::size_t> (t)])
                    << c.name << ", drawn every " << lag << " ticks, tick " << t;
            }
            showReportedPlayback();
            std::vector<int> shown (std::begin (sentColour), std::end (sentColour));
            if (lag == 1)
                shownEachTick = shown;
            EXPECT_EQ (shown, shownEachTick) << c.name << ", drawn every " << lag << " ticks";
            togglePlay();
        }
    }
}

TEST_F (LedFrame, SwitchingTrackWhilePlayingMovesTheMarkerToTheNewTracksStep)
{
    playing = 1;
    playStep[0] = 3;
    playStep[1] = 7;
    refreshStepPads();
    renderLeds();
    ASSERT_EQ (sentColour[3], Red);

    EXPECT_EQ (sentBy ([] { padEvent (65, none, Press); }),
               (std::vector<Bytes> { mk1 (3, Off), mk1 (7, Red), mk1 (64, Off), mk1 (65, Amber) }));
    EXPECT_TRUE (sentBy ([] { padEvent (65, none, Release); }).empty());
    playing = 0;
}

TEST_F (LedFrame, PlayingBlockPadIsRedOnLaunchpadsAndBlinksOnTheApcMini)
{
    struct Case
    {
        int type;
        std::vector<int> pad69PerPass; // colours in sentColour after each pass
    };
    const Case cases[] {
        { LaunchpadMk1, { Red, Red, Red, Red, Red, Red } },
        { ApcMini, { Red, Red, Red, Red, Off, Off } },
    };
    for (const auto& c : cases)
    {
        useController (c.type);
        setBlocks (0, 2);
        blockFollow[0] = 0;
        playing = 1;
        playStep[0] = 40; // block 1 plays while block 0 is shown
        renderLeds();
        restartBlink();
        std::vector<int> colours;
        for (int pass = 0; pass < 6; ++pass)
        {
            blinkPass();
            colours.push_back (sentColour[69]);
        }
        EXPECT_EQ (colours, c.pad69PerPass) << "type " << c.type;
        playing = 0;
    }
}

TEST_F (LedFrame, FramesSentFromTheTickAreNotPacedForTheGeneralController)
{
    useController (GeneralController);
    generalControllerIntervalRT = 2;
    framesSent = 2;
    renderLeds(); // whole frame from the message thread: 80 paced messages
    EXPECT_DOUBLE_EQ (recorder.now, 80 * 0.002);

    const double before = recorder.now;
    steps[0][1].Note[0] = 60;
    setScheduledTickTime (1.0);
    refreshStepPads();
    sendFrame (0);
    setScheduledTickTime (-1.0);
    EXPECT_EQ (sentToController().size(), 81u);
    EXPECT_DOUBLE_EQ (recorder.now, before);
    generalControllerIntervalRT = 1;
}
// A frame sent by the tick while the controller type changes (here after any
// one of the change's messages) must not leave pads dark: the clean-up of the
// change blanks the device, so the frame after the change goes out whole.
TEST_F (LedFrame, PadsStayLitWhenAFrameGoesOutDuringAControllerTypeChange)
{
    auto messagesOfTheChange = [this]
    {
        resetLedState();
        useController (ApcMini);
        renderLeds();
        return sentBy ([] { applyControllerType (LaunchpadMk1); }).size();
    };
    const std::size_t count = messagesOfTheChange();
    ASSERT_GT (count, 0u);
    for (std::size_t frameAfter = 1; frameAfter <= count; ++frameAfter)
    {
        messagesOfTheChange();
        recorder.clear();
        std::size_t seen = 0;
        recorder.afterControllerMessage = [&seen, frameAfter]
        {
            if (++seen == frameAfter)
                sendFrame (0);
        };
        applyControllerType (LaunchpadMk1);
        recorder.afterControllerMessage = nullptr;
        renderLeds();

        // The device's state: the last value each status and first byte got.
        std::map<std::pair<std::uint8_t, std::uint8_t>, std::uint8_t> device;
        for (const auto& bytes : sentToController())
            if (bytes.size() == 3)
                device[{ bytes[0], bytes[1] }] = bytes[2];
        for (const int pad : { 64, 68 }) // the current track and block
        {
            const auto lit = mk1 (pad, Amber);
            EXPECT_EQ (device[std::make_pair (lit[0], lit[1])], lit[2]) << "pad " << pad << ", frame after message " << frameAfter;
        }
        if (HasFailure())
            break;
    }
}
} // namespace
