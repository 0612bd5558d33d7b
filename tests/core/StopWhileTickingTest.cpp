// Stops and resets on one thread while another runs the playback tick without
// pause: whatever the interleaving, once a stop or reset has returned and the
// tick in flight has ended, no note may be left sounding.

#include "controller/input/PadInput.h"
#include "engine/Scales.h"
#include "engine/Host.h"
#include "engine/OutputRouting.h"
#include "engine/Playback.h"
#include "engine/SequenceData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>

namespace
{
void spin (int iterations)
{
    thread_local volatile int sink = 0;
    for (int n = 0; n < iterations; ++n)
        sink = n;
}

// The test sound as a synthesiser sees it, safe to call from both threads:
// voices per channel and note. A note-off ends one voice of its note; one that
// arrives before its note-on ends nothing, so that note then sounds on.
class VoiceCountingHost final : public SilentHost
{
public:
    VoiceCountingHost() { setHost (this); }
    ~VoiceCountingHost() override { setHost (nullptr); }

    void sendToTestSound (const OutMessage& message) override
    {
        if ((message.bytes[0] & 0xF0) != 0x90)
            return;
        lingerInSend();
        auto& count = voices[message.bytes[0] & 0x0F][message.bytes[1] & 0x7F];
        if (message.bytes[2] > 0)
        {
            count.fetch_add (1);
            noteOns.fetch_add (1);
            return;
        }
        int current = count.load();
        while (current > 0 && ! count.compare_exchange_weak (current, current - 1))
        {
        }
    }

    void requestAllNotesOff (int) override { silenceAll(); }

    int soundingVoices() const
    {
        int sum = 0;
        for (const auto& channel : voices)
            for (const auto& count : channel)
                sum += count.load();
        return sum;
    }

    void silenceAll()
    {
        for (auto& channel : voices)
            for (auto& count : channel)
                count.store (0);
    }

    std::atomic<long> noteOns { 0 };

    std::string settingsFolder() override { return "."; }
    std::string desktopFolder() override { return "."; }

private:
    // A real port takes a few microseconds per message; the delay widens the
    // windows in which the two threads meet, it decides nothing.
    static void lingerInSend() { spin (300); }

    std::atomic<int> voices[16][128] {};
};

// Four tracks of "1/32" two-note chords on their own channels, with every
// gate level and a tie on every seventh step.
void prepareChords()
{
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        trackProps[t].StepTime = 5;
        trackChannel[t] = t;
        routing[t] = destinationTestSound;
        for (int s = 0; s < numSteps; ++s)
        {
            auto& step = steps[t][s];
            step.Note[0] = static_cast<std::uint8_t> (40 + 20 * t + s % 5);
            step.Note[1] = static_cast<std::uint8_t> (step.Note[0] + 10);
            step.GateTime = static_cast<std::uint8_t> (s % 4);
            step.MuteTie = s % 7 == 6 ? muteTieTie : muteTieNone;
        }
    }
}

class TickThread
{
public:
    TickThread() : thread ([this] { run(); }) {}
    ~TickThread()
    {
        done.store (true);
        thread.join();
    }

    // Returns once `count` ticks that began after this call have ended.
    void waitForTicks (long count) const
    {
        const long target = ticksDone.load (std::memory_order_acquire) + count + 1;
        while (ticksDone.load (std::memory_order_acquire) < target)
            std::this_thread::yield();
    }

private:
    void run()
    {
        while (! done.load())
        {
            tick();
            ticksDone.fetch_add (1, std::memory_order_release);
        }
    }

    std::atomic<bool> done { false };
    std::atomic<long> ticksDone { 0 };
    std::thread thread;
};

TEST (StopWhileTicking, NoNoteOutlivesAStopOrResetWhateverTheInterleaving)
{
    VoiceCountingHost synth;
    timeBase = 48;
    syncOn = 0;
    fitToScaleDir = 0;
    editState = Idle;
    std::fill (std::begin (padDown), std::end (padDown), 0);
    resetPlayback (0);
    prepareChords();

    constexpr int stops = 3000;
    int stopsLeavingNotes = 0;
    std::minstd_rand random (16);
    {
        TickThread ticker;
        for (int i = 0; i < stops; ++i)
        {
            togglePlay();
            ticker.waitForTicks (random() % 12);
            spin (static_cast<int> (random() % 2000));

            const bool reset = i % 4 == 3;
            if (reset)
                resetPlayback (0);
            else
                togglePlay();
            ticker.waitForTicks (1);

            if (synth.soundingVoices() != 0)
                ++stopsLeavingNotes;
            synth.silenceAll();
            if (reset)
                prepareChords();
        }
    }

    EXPECT_EQ (playing.load(), 0);
    EXPECT_EQ (stopsLeavingNotes, 0) << "of " << stops << " stops";
    EXPECT_GT (synth.noteOns.load(), stops); // the tick really played chords
}
} // namespace
