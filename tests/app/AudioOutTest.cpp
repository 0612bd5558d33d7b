#include "AudioMeasure.h"
#include "OfflineRender.h"
#include "ScriptedPluginDialogs.h"
#include "TempFolder.h"

#include "audio/AudioOut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <string>
#include <unistd.h>

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;
constexpr std::uint8_t noteOn = 0x90;
const juce::String fixtureBundle { VELKA_TEST_PLUGIN };

// Points JACK clients at a server that does not exist for the lifetime of
// the object, so no developer's own JACK server is touched.
class NoJackServer
{
public:
    NoJackServer()
    {
        if (const char* previous = std::getenv ("JACK_DEFAULT_SERVER"))
            saved = previous;
        setenv ("JACK_DEFAULT_SERVER", ("velka-none-" + std::to_string (getpid())).c_str(), 1);
    }
    ~NoJackServer()
    {
        if (saved.empty())
            unsetenv ("JACK_DEFAULT_SERVER");
        else
            setenv ("JACK_DEFAULT_SERVER", saved.c_str(), 1);
    }

private:
    std::string saved;
};

int activeVoices (SynthAudioSource& s)
{
    int active = 0;
    for (int i = 0; i < s.getSynth().getNumVoices(); ++i)
        active += s.getSynth().getVoice (i)->isVoiceActive() ? 1 : 0;
    return active;
}

TEST (AudioOutTest, AllNotesOffAboveTheSlotsSilencesTheTestSoundAndASlotsOnlyThatSlot)
{
    NoJackServer noServer;
    const int savedVolume = testSoundVolume;
    testSoundVolume = 100;

    AudioOut out (nullptr, &OfflineRender::clock);
    out.shutdownAudio(); // rendered here, not by a device
    out.prepareToPlay (block, rate);
    OfflineRender render (out, rate, block, out.getTestSound().getLatencySeconds());

    ScriptedPluginDialogs::Log log;
    auto* slot = out.getSlot (1);
    ASSERT_NE (slot, nullptr);
    slot->setDialogs (std::make_unique<ScriptedPluginDialogs> (log, fixtureBundle));
    slot->chooseFile();
    EXPECT_TRUE (out.isPluginLoaded (1));
    EXPECT_EQ (out.getSlotInfo (1, PluginHost::loadedInfo), "loaded");
    EXPECT_EQ (out.getSlotInfo (0, PluginHost::loadedInfo), "");
    EXPECT_FALSE (out.isPluginLoaded (0));

    out.sendToTestSound (shortMessage (noteOn, 69, 127));
    out.sendToPlugin (1, shortMessage (noteOn, 60, 127));
    render.renderSeconds (0.1);
    EXPECT_GT (audiomeasure::peak (render.left), 1.5f); // both sound

    out.requestAllNotesOff (7);
    render.renderSeconds (0.2);
    EXPECT_EQ (activeVoices (out.getTestSound()), 0);
    const auto tail = static_cast<std::size_t> (render.samplesSoFar() - 4096);
    EXPECT_NEAR (audiomeasure::peak (render.left, tail), 1.0f, 1.0e-3f);
    EXPECT_NEAR (audiomeasure::pitch (render.left, rate, tail), 261.63, 0.5);

    out.requestAllNotesOff (1);
    render.renderSeconds (0.1);
    EXPECT_EQ (audiomeasure::peak (render.left, static_cast<std::size_t> (render.samplesSoFar() - 2048)), 0.0f);

    testSoundVolume = savedVolume;
}

TEST (AudioOutTest, TheSlotTextsAreTheSlotsOwn)
{
    NoJackServer noServer;
    AudioOut out (nullptr, &OfflineRender::clock);
    out.shutdownAudio();
    ScriptedPluginDialogs::Log log;
    out.getSlot (3)->setDialogs (std::make_unique<ScriptedPluginDialogs> (log, fixtureBundle));
    out.getSlot (3)->chooseFile();

    const auto texts = out.getSlotTexts();
    for (int slot = 0; slot < 3; ++slot)
        for (const auto& text : texts[static_cast<std::size_t> (slot)])
            EXPECT_EQ (text, "");
    EXPECT_EQ (texts[3][0], fixtureBundle);
    EXPECT_EQ (texts[3][1], "VST3");
    EXPECT_EQ (texts[3][2], "0");
    EXPECT_TRUE (texts[3][3].isNotEmpty());

    AudioOut restored (nullptr, &OfflineRender::clock);
    restored.shutdownAudio();
    TempFolder folder;
    const auto mark = juce::File (folder.text()).getChildFile ("Velka.restoring");
    restored.restorePlugins (texts, mark);
    EXPECT_FALSE (mark.exists());
    EXPECT_TRUE (restored.isPluginLoaded (3));
    EXPECT_EQ (restored.getSlotInfo (3, PluginHost::nameInfo), "VelkaTestSine");
    EXPECT_EQ (restored.getSlotTexts(), texts);
}

// What the settings said of a slot whose plug-in is not there at start-up
// goes back to them unchanged at exit; the slot plays nothing meanwhile.
TEST (AudioOutTest, ASlotThatCouldNotBeRestoredGivesBackItsSavedTexts)
{
    NoJackServer noServer;
    AudioOut::SlotTexts texts;
    texts[0] = { "/media/absent/Strings.vst3", "VST3", "0", "VkMyIXN0YXRlIG9mIHRoZSBzb3VuZA==" };
    texts[3] = { fixtureBundle, "VST3", "0", "" };

    AudioOut restored (nullptr, &OfflineRender::clock);
    restored.shutdownAudio();
    TempFolder folder;
    restored.restorePlugins (texts, juce::File (folder.text()).getChildFile ("Velka.restoring"));
    EXPECT_FALSE (restored.isPluginLoaded (0));
    EXPECT_TRUE (restored.isPluginLoaded (3));
    EXPECT_EQ (restored.getSlotInfo (0, PluginHost::nameInfo), "Strings (missing)");

    auto expected = texts;
    expected[3][3] = restored.getSlotInfo (3, PluginHost::stateInfo);
    EXPECT_EQ (restored.getSlotTexts(), expected);
}

// Stands in for the audio device: renders block after block on a thread of
// its own and keeps the peak of each block, by the phase the test is in.
class BlockThread
{
public:
    BlockThread (juce::AudioSource& s, int p) : source (s), phase (p), thread ([this] { run(); }) {}
    ~BlockThread()
    {
        finished = true;
        thread.join();
    }

    std::atomic<int> phase;
    std::array<std::atomic<int>, 4> blocks {};
    std::array<std::atomic<float>, 4> loudest {};
    std::array<std::atomic<float>, 4> quietest {};
    std::array<std::atomic<int>, 4> loudBlocks {}; // louder than one full-scale source

private:
    void run()
    {
        for (auto& q : quietest)
            q = 100.0f;
        juce::AudioBuffer<float> buffer (2, block);
        while (! finished)
        {
            const int p = phase.load();
            source.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
            OfflineRender::now += block / rate;
            const float peak = buffer.getMagnitude (0, 0, block);
            const auto i = static_cast<std::size_t> (p);
            ++blocks[i];
            loudest[i] = std::max (loudest[i].load(), peak);
            quietest[i] = std::min (quietest[i].load(), peak);
            loudBlocks[i] += peak > 1.01f ? 1 : 0;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    juce::AudioSource& source;
    std::atomic<bool> finished { false };
    std::thread thread;
};

// A plug-in that takes half a second to prepare, loaded into one slot and
// prepared again in another while the test sound plays: the blocks keep
// coming all the while, with the test sound in them and the slot being
// prepared silent.
TEST (AudioOutTest, ASlotBeingLoadedOrPreparedIsSilentWhileEveryOtherSourcePlaysOn)
{
    NoJackServer noServer;
    const int savedVolume = testSoundVolume;
    testSoundVolume = 100;
    AudioOut out (nullptr, &OfflineRender::clock);
    out.shutdownAudio();
    out.prepareToPlay (block, rate);
    OfflineRender::now = 1000.0;
    ScriptedPluginDialogs::Log log;
    for (int slot : { 0, 1 })
        out.getSlot (slot)->setDialogs (std::make_unique<ScriptedPluginDialogs> (log, fixtureBundle));
    out.getSlot (1)->chooseFile();
    ASSERT_TRUE (out.isPluginLoaded (1));
    out.sendToTestSound (shortMessage (noteOn, 69, 127));
    out.sendToPlugin (1, shortMessage (noteOn, 60, 127));

    enum Phase { before, loading, preparing, after };
    {
        BlockThread device (out, before);
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        setenv ("VELKA_TEST_SINE_PREPARE_MS", "500", 1);
        device.phase = loading;
        out.getSlot (0)->chooseFile();
        device.phase = preparing;
        out.getSlot (1)->prepareToPlay (2 * block, rate); // a new size: prepared in earnest
        device.phase = after;
        unsetenv ("VELKA_TEST_SINE_PREPARE_MS");

        EXPECT_TRUE (out.isPluginLoaded (0));
        EXPECT_GT (device.loudest[before], 1.5f) << "the test sound and slot 1 sound";
        for (const auto phase : { loading, preparing })
        {
            SCOPED_TRACE (phase == loading ? "loading slot 0" : "preparing slot 1");
            EXPECT_GT (device.blocks[phase], 20) << "the blocks stopped";
            EXPECT_GT (device.quietest[phase], 0.5f) << "the test sound stopped";
        }
        // Slot 1 may still sound in the block that began before it was taken.
        EXPECT_LE (device.loudBlocks[preparing], 1) << "slot 1 sounded while prepared";
    }
    testSoundVolume = savedVolume;
}
} // namespace
