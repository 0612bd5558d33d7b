#pragma once

#include "RecordingHost.h"

#include "controller/profiles/ControllerProfiles.h"
#include "controller/commands/EditCommands.h"
#include "controller/input/FunctionPads.h"
#include "controller/leds/LedFeedback.h"
#include "controller/input/PadInput.h"
#include "engine/Scales.h"
#include "controller/entry/StepEntry.h"
#include "engine/Playback.h"
#include "engine/SequenceData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

// A stopped, cleared sequence in Main mode on a Launchpad MK1 at full
// brightness, with Tr1's keys laid out as C major from C3 (48) to B6 (95),
// and every LED layer cleared; the first frame goes out whole.
class LedFixture : public ::testing::Test
{
public:
    using Bytes = std::vector<std::uint8_t>;

    static constexpr std::array<int, 7> majorSteps { 0, 2, 4, 5, 7, 9, 11 };
    static constexpr std::uint8_t keyNoteOf (int key) { return static_cast<std::uint8_t> (48 + 12 * (key / 7) + majorSteps[key % 7]); }

    // The LED message of the MK1 at full brightness, from its own rules.
    static Bytes mk1 (int pad, int colour)
    {
        constexpr std::uint8_t codes[4] { 0x00, 0x03, 0x30, 0x33 };
        const auto v = codes[colour];
        if (pad >= 64 && pad < 72)
            return { 0xB0, static_cast<std::uint8_t> (40 + pad), v };
        if (pad >= 72)
            return { 0x90, static_cast<std::uint8_t> (16 * (pad - 72) + 8), v };
        return { 0x90, static_cast<std::uint8_t> (16 * (pad / 8) + pad % 8), v };
    }

protected:
    void SetUp() override { resetLedState(); }

    void resetLedState()
    {
        useController (LaunchpadMk1);
        playing = 0;
        wasPlaying = 0;
        mode = MainMode;
        editState = Idle;
        std::fill (std::begin (padDown), std::end (padDown), 0);
        actvTrk = 0;
        for (std::uint8_t t = 0; t < numTracks; ++t)
        {
            currentBlock[t] = 0;
            blockFollow[t] = 1;
            routing[t] = 1;
        }
        resetPlayback (0);
        targetStep = 0;
        selectionAnchor = selectionEnd = none;
        topRowMode = 0;
        loopDisplay = 0;
        for (int k = 0; k < numKeys; ++k)
            keyNote[0][k] = keyNoteOf (k);
        std::fill (std::begin (heldNote), std::end (heldNote), 0);
        std::fill (std::begin (keySlot), std::end (keySlot), none);
        rangeFlag = 0;
        temporaryLayout = octaveUpActive = octaveDownActive = deselectFlag = 0;
        previewAt = armedClip = none;
        pasteFilterOn = 0;
        pasteFilterIndex = 0;
        std::fill (std::begin (funcPadAction), std::end (funcPadAction), 0);
        entryArmed = 0;
        fitToScaleDir = 0;
        scale = 1;
        root = 0;
        std::fill (std::begin (funcPadLit), std::end (funcPadLit), 0);
        snapshotFuncPad = fitUpFuncPad = fitDownFuncPad = none;
        clearLedLayers();
        framesSent = 0;
        coreReady = 1;
        recorder.clear();
    }

    void TearDown() override
    {
        playing = 0;
        wasPlaying = 0;
        coreReady = 0;
        useController (LaunchpadMk1);
        mode = MainMode;
    }

    static void useController (int type)
    {
        controllerType = type;
        buildPadTables();
        buildColourCodes();
    }

    // One tick, then the drawing pass that shows what it reported, as the
    // message thread runs it when the tick wakes it.
    static void tickAndShow()
    {
        tick();
        showReportedPlayback();
    }

    std::vector<Bytes> sentToController() const { return recorder.bytesOn (RecordingHost::Port::Controller); }

    // What one call sends to the controller.
    template <typename Action>
    std::vector<Bytes> sentBy (Action action)
    {
        recorder.clear();
        action();
        return sentToController();
    }

    RecordingHost recorder;
};
