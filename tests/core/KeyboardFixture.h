/*
 * Sets up main mode with the default key rows, gives each key name the code 1000 plus its index
 * and clears key, pad, selection and held-key state. The test's keyboard is the `down` set.
 * keyDown and keyUp change it and then poll once, so each call delivers a single change to
 * pollComputerKeyboard.
 */
#pragma once

#include "RecordingHost.h"

#include "controller/input/ComputerKeys.h"
#include "controller/input/PadInput.h"
#include "controller/properties/PropertyEdit.h"
#include "controller/input/ScriptKeys.h"
#include "engine/ScriptEvents.h"
#include "engine/SequenceData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

// Main mode with the default key rows, stand-in key codes (1000 + the entry
// of the key-name table) and a keyboard whose keys the test holds down.
class KeyboardFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < numKeyNames; ++i)
            keyNameCode[i] = 1000 + i;
        // Builds the key assignment from three rows of eight keys plus the function-pad keys.
        assign ({ "QWERTYUI", "ASDFGHJK", "ZXCVBNM," }, "9OL.");
        clearKeyStates();
        mode = MainMode;
        editState = Idle;
        keys32Role = 0;
        topRowMode = 0;
        actvTrk = 0;
        std::fill (std::begin (currentBlock), std::end (currentBlock), 0);
        propertyCategory = generalItem = trackItem = stepItem = 255;
        clearSelection();
        clearPadState();
        heldKeys.clear();
        heldModifiers = 0;
        // Set last, after all other state is ready, and cleared first in TearDown.
        coreReady = 1;
    }

    void TearDown() override
    {
        coreReady = 0;
        mode = MainMode;
        keys32Role = 0;
        clearPadState();
        editState = Idle;
    }

    static void assign (const std::string (&rows)[numKeyRows], const std::string& funcPads) { buildKeyAssignment (rows, funcPads); }

    // pollComputerKeyboard asks the callback about each code, and a code counts as down exactly
    // when it is in `down`.
    void poll() { pollComputerKeyboard ([this] (int code) { return down.count (code) != 0; }); }
    void keyDown (std::string_view name)
    {
        down.insert (keyCode (name));
        poll();
    }
    void keyUp (std::string_view name)
    {
        down.erase (keyCode (name));
        poll();
    }

    // Lists every pad whose padDown entry is non-zero.
    static std::set<int> padsDown()
    {
        std::set<int> pads;
        for (int p = 0; p < numPads; ++p)
            if (padDown[p] != 0)
                pads.insert (p);
        return pads;
    }

    RecordingHost recorder;
    std::set<int> down;
};
