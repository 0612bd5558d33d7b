/*
 * Resets the shared engine and controller globals before each test to a stopped, cleared sequence
 * on track 0, with main mode and every edit, pad, selection, property and scale state at rest. It
 * also clears the recording host. TearDown ends scale editing and releases key-pad notes, so a
 * test that leaves them active does not affect the next one. The helpers set state directly, as
 * pad input or the property pads would.
 */
#pragma once

#include "RecordingHost.h"

#include "controller/commands/EditCommands.h"
#include "controller/input/PadInput.h"
#include "controller/properties/PropertyEdit.h"
#include "controller/scales/ScaleMode.h"
#include "controller/input/Snapshots.h"
#include "engine/Scales.h"
#include "controller/entry/StepEntry.h"
#include "engine/Playback.h"
#include "engine/SequenceData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

// A cleared, stopped sequence on track 0 with the pad, property and scale
// state at rest.
class ControllerStateFixture : public ::testing::Test
{
protected:

    void SetUp() override
    {
        playing = 0;
        bpm = defaultBpm;
        bpmMax = defaultBpmMax;
        timeBase = defaultTimeBase;
        stepOffset = 0;
        // Playback is reset before the track and block fields that follow are set.
        resetPlayback (0);
        actvTrk = 0;
        for (auto& destination : routing)
            destination = 1; // the test sound
        for (auto& block : currentBlock)
            block = 0;
        mode = MainMode;
        editState = Idle;
        std::fill (std::begin (padDown), std::end (padDown), 0);
        std::fill (std::begin (pressTime), std::end (pressTime), 0u);
        std::fill (std::begin (previousPressTime), std::end (previousPressTime), 0u);
        // Uses 255 for these fields, as the property items below do.
        selectionAnchor = selectionEnd = 255;
        rangeFlag = 0;
        keys32Role = 0;
        selectedCommand = 255;
        executedFlag = upApplied = downApplied = 0;
        transposeDirection = 1;
        std::fill (std::begin (snapshotStoreCount), std::end (snapshotStoreCount), std::uint8_t { 0 });

        propertyCategory = generalItem = trackItem = stepItem = 255;
        stepViewStatus = 255;
        barPage = 0;
        tapCount = 0;
        magMixed = 0;

        scale = 1;
        root = 0;
        // Sets bits 0 to 14, so only scales with those numbers can be chosen.
        availableScales = 0x7FFF;
        fitToScaleDir = 0;
        fitCommitArmed = 0;
        scaleSubMode = 255;
        transposeTarget = transposeApplied = 0;
        scaleBeforeBuffer = 1;
        totalTransposeScope = 3;
        fitScope = 2;
        for (auto& pc : scaleBuffer)
            pc = 0;
        recorder.clear();
    }

    void TearDown() override
    {
        endScaleEditing();
        releaseKeyPadNotes();
        playing = 0;
    }

    // A pad press or release as pad input records it before dispatching.
    static void press (std::uint8_t pad) { padDown[pad] = 1; }
    static void release (std::uint8_t pad) { padDown[pad] = 0; }

    // Chooses a property category and item as the pads do.
    static void chooseProperty (std::uint8_t category, std::uint8_t item)
    {
        // The category press and release come before the item's, which is the order the property
        // pads need.
        propertyKeyEvent (category, Press);
        propertyKeyEvent (category, Release);
        propertyKeyEvent (item, Press);
        propertyKeyEvent (item, Release);
    }

    // Writes the notes unsorted, in the given order, after clearing all slots to none.
    static void setNotes (std::uint8_t track, std::uint8_t step, std::initializer_list<int> notes)
    {
        auto& rec = steps[track][step];
        std::fill (std::begin (rec.Note), std::end (rec.Note), none);
        int slot = 0;
        for (int n : notes)
            rec.Note[slot++] = static_cast<std::uint8_t> (n);
    }

    // Sets StepsHeld as if the steps from anchor to end were held down.
    static void select (std::uint8_t anchor, std::uint8_t end)
    {
        selectionAnchor = anchor;
        selectionEnd = end;
        editState = StepsHeld;
    }

    RecordingHost recorder;
};
