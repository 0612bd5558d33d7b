#pragma once

#include "RecordingHost.h"

#include "controller/profiles/ControllerProfiles.h"
#include "controller/commands/EditCommands.h"
#include "controller/input/PadInput.h"
#include "engine/Scales.h"
#include "controller/entry/StepEntry.h"
#include "engine/Playback.h"
#include "engine/SequenceData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

// A freshly started core, stopped, every track on the test sound, C major;
// pads are pressed through padEvent with the recorder's simulated time.
class PadFixture : public ::testing::Test
{
protected:
    struct NoteMessage
    {
        int channel;
        int note;
        int velocity;
        bool operator== (const NoteMessage&) const = default;
    };

    void SetUp() override
    {
        autoResume = 0;
        timeBase = 48;
        controllerType = LaunchpadMk1;
        scale = 1;
        root = 0;
        oneNotePerStep = 0;
        stepPreviewOnPlayback = 0;
        quickAction = 0;
        pasteFilterOn = 0;
        std::copy (std::begin (defaultPasteFilter), std::end (defaultPasteFilter), std::begin (pasteFilter));
        std::fill (std::begin (funcPadAction), std::end (funcPadAction), 0);
        for (auto& r : routing)
            r = 1;
        initialiseSequencer();
        resetStepRecordState();
        entryArmed = 0;
        lastProceedStep = none;
        coreReady = 1;
        recorder.clear();
    }

    // The settings a test may change go back to their defaults for the tests
    // that follow.
    void TearDown() override
    {
        coreReady = 0;
        playing = 0;
        oneNotePerStep = 0;
        stepPreviewOnPlayback = 0;
        quickAction = 0;
        pasteFilterOn = 0;
        fitToScaleDir = 0;
        std::copy (std::begin (defaultFuncPadAction), std::end (defaultFuncPadAction), std::begin (funcPadAction));
        normaliseFuncPads();
        for (auto& r : routing)
            r = 0;
        // Pads in Property mode change channels, volumes and programs.
        clearSequenceData();
        std::fill (std::begin (sentVolume), std::end (sentVolume), 0);
        std::fill (std::begin (sentProgram), std::end (sentProgram), 0);
    }

    void press (std::uint8_t pad) { padEvent (pad, 255, Press); }
    void release (std::uint8_t pad) { padEvent (pad, 255, Release); }
    void tap (std::uint8_t pad)
    {
        press (pad);
        release (pad);
    }

    // The pad of the key that plays `note` on the current track.
    static std::uint8_t padOfNote (int note)
    {
        const std::uint8_t key = noteKey[actvTrk][note];
        EXPECT_NE (key, none) << "no key plays note " << note;
        return keyPad (key);
    }

    static void setNotes (std::uint8_t step, std::initializer_list<int> notes, std::uint8_t track = 0)
    {
        auto& record = steps[track][step];
        std::fill (std::begin (record.Note), std::end (record.Note), none);
        int j = 0;
        for (const int n : notes)
            record.Note[j++] = static_cast<std::uint8_t> (n);
    }

    static std::vector<int> notesOf (std::uint8_t step, std::uint8_t track = 0)
    {
        std::vector<int> out;
        for (const auto n : steps[track][step].Note)
            if (n != none)
                out.push_back (n);
        return out;
    }

    // Note-ons and note-offs (velocity 0) sent to the test sound, in order.
    std::vector<NoteMessage> sentNotes() const
    {
        std::vector<NoteMessage> out;
        for (const auto& s : recorder.sent)
            if (s.port == RecordingHost::Port::TestSound && (s.bytes[0] & 0xF0) == 0x90)
                out.push_back ({ s.bytes[0] & 0x0F, s.bytes[1], s.bytes[2] });
        return out;
    }

    RecordingHost recorder;
};
