/*
 * Snapshots the application's global settings when a settings-page test starts, and writes them
 * back when it ends. It also gives such tests helpers to paint a page and click its buttons.
 * SettingsPageTest owns a SavedSettings member, so the snapshot is taken as the fixture is built
 * and put back when the fixture is destroyed. TearDown pumps pending messages first, so queued
 * work from the page runs while the page's changes are still in place.
 */
#pragma once

#include "MessagePump.h"
#include "RecordingHost.h"

#include "app/ComputerKeyboard.h"
#include "audio/TestSound.h"
#include "controller/profiles/ControllerProfiles.h"
#include "controller/commands/EditCommands.h"
#include "controller/input/PadInput.h"
#include "engine/Scales.h"
#include "controller/entry/StepEntry.h"
#include "display/ControllerScreenSettings.h"
#include "engine/SequenceData.h"
#include "files/MidiExport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

// Every setting a settings page writes, taken when a test starts and put back
// when it ends, so that page tests leave the application's state as found.
struct SavedSettings
{
    // Atomics are read with load(). The C arrays are copied in the body into the std::arrays
    // below, whose sizes use the same named counts.
    SavedSettings()
        : type (controllerType.load()), brightness (launchpadBrightness), useCustom (launchpadUseCustomColour),
          offSelect (generalControllerOffSelect), intervalOn (generalControllerIntervalOn), intervalSE (generalControllerIntervalSE),
          intervalRT (generalControllerIntervalRT), funcPadKeys (computerKeyboardFuncPads), screenInfo (controllerScreenInfo),
          volume (testSoundVolume.load()), sync (syncOn.load()), quick (quickAction), preview (stepPreviewOnPlayback),
          resume (autoResume), oneNote (oneNotePerStep), scales (availableScales), userScales (userScaleCount),
          transposeScope (totalTransposeScope), fit (fitScope), pasteOn (pasteFilterOn), folder (midiFilePath)
    {
        std::copy (std::begin (launchpadCustomColour), std::end (launchpadCustomColour), lpColours.begin());
        std::copy (std::begin (generalControllerColour), std::end (generalControllerColour), gcColours.begin());
        std::copy (std::begin (computerKeyboardRows), std::end (computerKeyboardRows), rows.begin());
        std::copy (std::begin (funcPadAction), std::end (funcPadAction), funcPads.begin());
        std::copy (std::begin (pasteFilter), std::end (pasteFilter), filters.begin());
        // routing holds atomics, which cannot be copied as a whole array, so each track is loaded
        // on its own.
        for (size_t t = 0; t < routes.size(); ++t)
            routes[t] = routing[t].load();
    }

    ~SavedSettings()
    {
        controllerType.store (type);
        // Called only after the type is stored, so the rebuild sees the restored controller type.
        buildPadTables();
        launchpadBrightness = brightness;
        launchpadUseCustomColour = useCustom;
        std::copy (lpColours.begin(), lpColours.end(), std::begin (launchpadCustomColour));
        std::copy (gcColours.begin(), gcColours.end(), std::begin (generalControllerColour));
        // Called once both colour arrays are back, so the codes are rebuilt from the restored
        // colours.
        buildColourCodes();
        generalControllerOffSelect = offSelect;
        generalControllerIntervalOn = intervalOn;
        generalControllerIntervalSE = intervalSE;
        generalControllerIntervalRT = intervalRT;
        std::copy (rows.begin(), rows.end(), std::begin (computerKeyboardRows));
        computerKeyboardFuncPads = funcPadKeys;
        controllerScreenInfo = screenInfo;
        for (size_t t = 0; t < routes.size(); ++t)
            routing[t].store (routes[t]);
        testSoundVolume.store (volume);
        syncOn.store (sync);
        std::copy (funcPads.begin(), funcPads.end(), std::begin (funcPadAction));
        // Applied to the restored actions, after the copy above has put them back.
        normaliseFuncPads();
        quickAction = quick;
        stepPreviewOnPlayback = preview;
        autoResume = resume;
        oneNotePerStep = oneNote;
        availableScales = scales;
        userScaleCount = userScales;
        totalTransposeScope = transposeScope;
        fitScope = fit;
        pasteFilterOn = pasteOn;
        std::copy (filters.begin(), filters.end(), std::begin (pasteFilter));
        midiFilePath = folder;
    }

    int type;
    std::uint8_t brightness;
    int useCustom;
    std::array<std::uint8_t, numPadColours> lpColours {}, gcColours {};
    std::uint8_t offSelect, intervalOn, intervalSE, intervalRT;
    std::array<std::string, numComputerKeyboardRows> rows;
    std::string funcPadKeys;
    bool screenInfo;
    std::array<int, numTracks> routes {};
    int volume, sync;
    std::array<std::uint8_t, numFuncPads> funcPads {};
    int quick, preview, resume, oneNote, scales;
    std::uint8_t userScales, transposeScope, fit;
    int pasteOn;
    std::array<std::uint16_t, numPasteFilters> filters {};
    std::string folder;
};

// A page test: the settings are put back afterwards and the core's messages
// are recorded. Messages left pending by the page are dispatched at the end.
class SettingsPageTest : public ::testing::Test
{
protected:
    // Runs before the members are destroyed. Messages the page left pending therefore reach the
    // recorder while the page's settings are still in place; saved restores them afterwards.
    void TearDown() override { pumpMessages(); }

    // Lays out a page's contents as its first paint does.
    static void paintOnce (juce::Component& contents)
    {
        // The image is 100 pixels high whatever the component's height, and it starts cleared.
        // paint is called directly, not through the component tree.
        juce::Image image (juce::Image::RGB, contents.getWidth(), 100, true);
        juce::Graphics g (image);
        contents.paint (g);
    }

    // A click as the user makes it, dispatched.
    static void click (juce::Button& button)
    {
        // JUCE's triggerClick delivers the click through the message queue, so the click takes
        // effect only once the messages are pumped.
        button.triggerClick();
        pumpMessages();
    }

    // Declared before recorder, so it is built first and destroyed last: the settings are put back
    // after the recorder is gone.
    SavedSettings saved;
    RecordingHost recorder;
};
