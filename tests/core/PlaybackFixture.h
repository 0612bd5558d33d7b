#pragma once

#include "RecordingHost.h"

#include "engine/MidiClock.h"
#include "engine/Playback.h"
#include "engine/Scales.h"
#include "engine/ScriptEvents.h"
#include "engine/SequenceData.h"
#include "engine/SyncSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

// A cleared sequence on the test sound, stopped, with simulated time counted
// in ticks: the recorder's time of every message is the number of the tick
// that sent it.
class PlaybackFixture : public ::testing::Test
{
public:
    struct Note
    {
        int tick;
        int channel;
        int note;
        int velocity;
        bool operator== (const Note&) const = default;
    };

    // Play as the controller hands it over with no pad held: a plain start,
    // or a stop; nothing while a sync source owns the transport.
    static void togglePlay()
    {
        if (syncSourceTakesPlay())
            return;
        if (playing.load() == 0)
            startPlayback ({});
        else
            stopPlayback();
    }

protected:

    void SetUp() override
    {
        timeBase = 48;
        ticksPerClock = 2;
        bpm = 120;
        syncOn = 0;
        stepOffset = 0;
        midiClockMuted = false;
        actvTrk = 0;
        fitToScaleDir = 0;
        scale = 1;
        root = 0;
        playing = 0;
        resetPlayback (0);
        for (std::uint8_t t = 0; t < numTracks; ++t)
        {
            routing[t] = 1;
            cueMark[t] = none;
            blockFollow[t] = 1;
        }
        resumeSaved = 0;
        wasPlaying = 0;
        clockDivider = 0;
        sppPending = 0;
        recorder.clear();
        tickCount = 0;
    }

    void TearDown() override { playing = 0; wasPlaying = 0; }

    // Every used step of a track sounds `note` + step (mod 24) with the gate level given.
    static void fillTrack (std::uint8_t track, int stepTime, int gateLevel = 3, int note = 60)
    {
        trackProps[track].StepTime = static_cast<std::uint8_t> (stepTime);
        for (int s = 0; s < numSteps; ++s)
        {
            steps[track][s].Note[0] = static_cast<std::uint8_t> (note + s % 24);
            steps[track][s].GateTime = static_cast<std::uint8_t> (gateLevel);
        }
    }

    void setLoop (std::uint8_t track, std::uint8_t first, std::uint8_t last)
    {
        trackProps[track].LoopOn = 1;
        trackProps[track].LoopStart = first;
        trackProps[track].LoopEnd = last;
        const auto range = playRangeFromLoop (track);
        loopFirst[track] = range.first;
        loopLast[track] = range.last;
    }

    void run (int ticks)
    {
        for (int i = 0; i < ticks; ++i)
        {
            recorder.now = tickCount++;
            tick();
        }
    }

    // Note-ons (velocity > 0) and note-offs on the test sound, in order.
    std::vector<Note> notes (int channel = -1) const
    {
        std::vector<Note> out;
        for (const auto& s : recorder.sent)
            if (s.port == RecordingHost::Port::TestSound && (s.bytes[0] & 0xF0) == 0x90
                && (channel < 0 || (s.bytes[0] & 0x0F) == channel))
                out.push_back ({ static_cast<int> (s.simulatedTime), s.bytes[0] & 0x0F, s.bytes[1], s.bytes[2] });
        return out;
    }

    std::vector<int> noteOnTicks (int channel) const
    {
        std::vector<int> out;
        for (const auto& n : notes (channel))
            if (n.velocity > 0)
                out.push_back (n.tick);
        return out;
    }

    // The steps a track started, from its play-position script event.
    std::vector<int> stepsPlayed (std::uint8_t track) const
    {
        std::vector<int> out;
        for (const auto& [code, value] : recorder.scriptEvents)
            if (code == (E_PLAYPOS1 << track))
                out.push_back (value);
        return out;
    }

    struct ClockMessage
    {
        int tick;
        std::vector<std::uint8_t> bytes;
        bool operator== (const ClockMessage&) const = default;
    };

    // Clock-port messages other than Timing Clock.
    std::vector<ClockMessage> clockEvents() const
    {
        std::vector<ClockMessage> out;
        for (const auto& s : recorder.sent)
            if (s.port == RecordingHost::Port::Clock && s.bytes[0] != 0xF8)
                out.push_back ({ static_cast<int> (s.simulatedTime), s.bytes });
        return out;
    }

    RecordingHost recorder;
    int tickCount = 0;
};
