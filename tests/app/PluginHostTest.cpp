#include "AudioMeasure.h"
#include "OfflineRender.h"
#include "ScriptedPluginDialogs.h"
#include "TempFolder.h"

#include "app/AppPaths.h"
#include "audio/PluginFormatSetting.h"
#include "audio/PluginHost.h"
#include "engine/OutputRouting.h"
#include "files/SettingsStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;
constexpr std::uint8_t noteOn = 0x90;

const juce::String fixtureBundle { VELKA_TEST_PLUGIN };
const juce::String fixtureBinary = fixtureBundle + "/Contents/x86_64-linux/VelkaTestSine.so";
const juce::String noPluginAlert { "Plug-in Loading...|No plug-ins are found in this file.\n\n(A plug-in must be 64-bit.)" };

class PluginHostTest : public ::testing::Test
{
protected:
    void SetUp() override { savedVst2 = acceptVst2Plugins; }
    void TearDown() override { acceptVst2Plugins = savedVst2; }

    // A fresh slot, prepared for offline rendering, answering with `file`
    // and `type` when asked.
    std::unique_ptr<PluginHost> makeSlot (const juce::String& file = {}, int type = -1)
    {
        auto slot = std::make_unique<PluginHost> (&OfflineRender::clock);
        slot->prepareToPlay (block, rate);
        slot->setDialogs (std::make_unique<ScriptedPluginDialogs> (log, file, type));
        return slot;
    }

    static OfflineRender renderOf (PluginHost& slot) { return { slot, rate, block, slot.getLatencySeconds() }; }

    static void play (PluginHost& slot, std::uint8_t note, double time = -1.0)
    {
        ASSERT_TRUE (slot.addMessage (shortMessage (noteOn, note, 127, time)));
    }

    static void expectTexts (const PluginHost& slot, const juce::String& file, const juce::String& format,
                             const juce::String& index, const juce::String& name)
    {
        EXPECT_EQ (slot.getSlotInfo (PluginHost::fileInfo), file);
        EXPECT_EQ (slot.getSlotInfo (PluginHost::formatInfo), format);
        EXPECT_EQ (slot.getSlotInfo (PluginHost::indexInfo), index);
        EXPECT_EQ (slot.getSlotInfo (PluginHost::nameInfo), name);
        EXPECT_EQ (slot.getSlotInfo (PluginHost::loadedInfo), "loaded");
    }

    bool savedVst2 = false;
    ScriptedPluginDialogs::Log log;
};

TEST_F (PluginHostTest, LoadPicksTheBundleOrTheBinaryInsideItAndPlaysNote69At440Hz)
{
    for (const auto& pick : { fixtureBundle, fixtureBinary })
    {
        SCOPED_TRACE (pick.toStdString());
        log = {};
        auto slot = makeSlot (pick);
        slot->chooseFile();

        EXPECT_EQ (log.patterns, "*.vst3");
        EXPECT_TRUE (log.warnings.isEmpty()) << log.warnings.joinIntoString ("\n");
        ASSERT_TRUE (slot->isLoaded());
        expectTexts (*slot, fixtureBundle, "VST3", "0", "VelkaTestSine");
        EXPECT_NE (slot->getEditor(), nullptr);

        auto render = renderOf (*slot);
        play (*slot, 69);
        render.renderSeconds (0.5);
        const long start = audiomeasure::firstAbove (render.left);
        ASSERT_GE (start, 0);
        EXPECT_NEAR (audiomeasure::peak (render.left), 1.0f, 1.0e-3f);
        EXPECT_NEAR (audiomeasure::pitch (render.left, rate, static_cast<std::size_t> (start)), 440.0, 0.5);
    }
}

TEST_F (PluginHostTest, TheFilePatternsOfferVst2OnlyWhenAccepted)
{
    acceptVst2Plugins = true;
    auto slot = makeSlot();
    slot->chooseFile();
    EXPECT_EQ (log.patterns, "*.so;*.vst3");
    EXPECT_FALSE (slot->isLoaded());
    EXPECT_TRUE (log.warnings.isEmpty());
}

TEST_F (PluginHostTest, OnlyTheLatestVolumeAndProgramComeFirstAtSampleZeroOncePerWord)
{
    auto slot = makeSlot();
    auto render = renderOf (*slot);
    slot->setPendingVolume (pendingValueWord (2, 127));
    slot->setPendingVolume (pendingValueWord (2, 32));
    slot->setPendingProgram (pendingValueWord (2, 3));
    slot->setPendingProgram (pendingValueWord (2, 1));
    play (*slot, 60, render.timeOfSample (0));
    play (*slot, 62, render.timeOfSample (100));

    juce::MidiBuffer block;
    slot->collectBlockMidi (block, ::block);
    std::vector<std::pair<int, juce::String>> events;
    for (const auto meta : block)
        events.emplace_back (meta.samplePosition, juce::String::toHexString (meta.data, meta.numBytes));
    const std::vector<std::pair<int, juce::String>> expected {
        { 0, "b2 07 20" }, { 0, "c2 01" }, { 0, "90 3c 7f" }, { 100, "90 3e 7f" }
    };
    EXPECT_EQ (events, expected);

    block.clear();
    slot->collectBlockMidi (block, ::block);
    EXPECT_TRUE (block.isEmpty());
}

// The fixture plays (program + 1) times the note's frequency, taken when the
// note starts.
TEST_F (PluginHostTest, TheLatestProgramReachesThePluginBeforeANoteAtSampleZero)
{
    auto slot = makeSlot (fixtureBundle);
    slot->chooseFile();
    ASSERT_TRUE (slot->isLoaded());
    auto render = renderOf (*slot);

    slot->setPendingProgram (pendingValueWord (0, 3));
    slot->setPendingProgram (pendingValueWord (0, 1));
    play (*slot, 69, render.timeOfSample (0));
    render.renderSeconds (0.5);

    EXPECT_EQ (audiomeasure::firstAbove (render.left), 1);
    EXPECT_NEAR (audiomeasure::pitch (render.left, rate, 1), 880.0, 1.0);
}

TEST_F (PluginHostTest, TheStateSurvivesTheSettingsFileIntoAFreshSlot)
{
    TempFolder folder;
    juce::StringArray commandLine { "--settings-dir", juce::String (folder.text()) };
    AppPaths::configure (commandLine);

    {
        auto slot = makeSlot (fixtureBundle);
        slot->chooseFile();
        ASSERT_TRUE (slot->isLoaded());
        slot->setPendingProgram (pendingValueWord (0, 2));
        renderOf (*slot).renderBlocks (1);

        SettingsStore store;
        for (int kind = 0; kind < SettingsStore::numPluginTexts; ++kind)
            store.pluginTexts[2][static_cast<std::size_t> (kind)] = slot->getSlotInfo (kind);
        EXPECT_TRUE (store.pluginTexts[2][3].isNotEmpty());
    }

    SettingsStore store;
    const auto& texts = store.pluginTexts[2];
    auto slot = makeSlot();
    slot->restoreSlot (texts[0], texts[1], texts[2], texts[3]);
    ASSERT_TRUE (slot->isLoaded());
    expectTexts (*slot, fixtureBundle, "VST3", "0", "VelkaTestSine");

    auto render = renderOf (*slot);
    play (*slot, 69);
    render.renderSeconds (0.5);
    EXPECT_NEAR (audiomeasure::pitch (render.left, rate, static_cast<std::size_t> (std::max (0L, audiomeasure::firstAbove (render.left)))),
                 3 * 440.0, 2.0);
    EXPECT_TRUE (log.warnings.isEmpty());
}

TEST_F (PluginHostTest, LoadingAgainReplacesTheInstanceAndItsSound)
{
    auto slot = makeSlot (fixtureBundle);
    slot->chooseFile();
    ASSERT_TRUE (slot->isLoaded());
    auto render = renderOf (*slot);
    play (*slot, 60);
    ASSERT_GT (audiomeasure::peak (render.renderBlocks (8)), 0.5f);

    slot->chooseFile();
    ASSERT_TRUE (slot->isLoaded());
    const auto reloaded = static_cast<std::size_t> (render.samplesSoFar());
    render.renderBlocks (8);
    EXPECT_EQ (audiomeasure::peak (render.left, reloaded), 0.0f);
}

TEST_F (PluginHostTest, AFileWithoutAPluginShowsTheAlertAndTheSlotKeepsItsPlugin)
{
    TempFolder folder;
    const juce::File dir (juce::String (folder.text()));
    dir.getChildFile ("Text.vst3").replaceWithText ("not a plug-in");
    dir.getChildFile ("Empty.vst3").createDirectory();
    dir.getChildFile ("Text.so").replaceWithText ("not a plug-in");
    const juce::File library ("/usr/lib/x86_64-linux-gnu/libz.so.1");
    if (library.existsAsFile())
        library.copyFileTo (dir.getChildFile ("Library.so"));

    acceptVst2Plugins = true;
    auto slot = makeSlot (fixtureBundle);
    slot->chooseFile();
    ASSERT_TRUE (slot->isLoaded());

    for (const auto* name : { "Text.vst3", "Empty.vst3", "Text.so", "Library.so", "Missing.vst3" })
    {
        SCOPED_TRACE (name);
        log.warnings.clear();
        slot->scanChosenFile (dir.getChildFile (name).getFullPathName());
        EXPECT_EQ (log.warnings, juce::StringArray (noPluginAlert));
        EXPECT_TRUE (slot->isLoaded());
        expectTexts (*slot, fixtureBundle, "VST3", "0", "VelkaTestSine");
    }
}

TEST_F (PluginHostTest, ACancelledFileChooserChangesNothing)
{
    auto slot = makeSlot (fixtureBundle);
    slot->chooseFile();
    ASSERT_TRUE (slot->isLoaded());
    slot->setDialogs (std::make_unique<ScriptedPluginDialogs> (log, juce::String()));
    slot->chooseFile();
    EXPECT_TRUE (slot->isLoaded());
    EXPECT_TRUE (log.warnings.isEmpty());
}

TEST_F (PluginHostTest, BrokenSavedTextsLeaveTheSlotEmptyWithoutAMessage)
{
    struct Case
    {
        const char* what;
        juce::String file, format, index;
    };
    const Case cases[] {
        { "missing file", "/nonexistent/Gone.vst3", "VST3", "0" },
        { "unknown format", fixtureBundle, "AU", "0" },
        { "empty format", fixtureBundle, "", "0" },
        { "empty index", fixtureBundle, "VST3", "" },
        { "index past the types", fixtureBundle, "VST3", "1" },
        { "negative index", fixtureBundle, "VST3", "-1" },
        { "index not a number", fixtureBundle, "VST3", "x" },
        { "wrong format for the file", fixtureBundle, "VST2", "0" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto slot = makeSlot();
        slot->restoreSlot (c.file, c.format, c.index, {});
        EXPECT_FALSE (slot->isLoaded());
        EXPECT_EQ (slot->getSlotInfo (PluginHost::fileInfo), "");
        EXPECT_EQ (slot->getSlotInfo (PluginHost::loadedInfo), "");
        EXPECT_TRUE (log.warnings.isEmpty());
    }
}

TEST_F (PluginHostTest, UnloadEmptiesTheSlotAndItsTexts)
{
    auto slot = makeSlot (fixtureBundle);
    slot->chooseFile();
    ASSERT_TRUE (slot->isLoaded());
    int nameChanges = 0;
    slot->onNameChanged = [&nameChanges] { ++nameChanges; };
    slot->unloadPlugin (true);
    EXPECT_FALSE (slot->isLoaded());
    EXPECT_EQ (slot->getEditor(), nullptr);
    for (int kind = PluginHost::fileInfo; kind <= PluginHost::loadedInfo; ++kind)
        EXPECT_EQ (slot->getSlotInfo (kind), "") << kind;
    EXPECT_EQ (nameChanges, 1);
}

#if JUCE_PLUGINHOST_VST
// Debian's VST2 instruments, when installed.
class Vst2PluginTest : public PluginHostTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P (Vst2PluginTest, LoadsWhenAcceptedAndPlaysNote69At440Hz)
{
    const juce::String file (GetParam());
    if (! juce::File (file).existsAsFile())
        GTEST_SKIP() << file << " is not installed";

    acceptVst2Plugins = true;
    auto slot = makeSlot (file);
    slot->chooseFile();
    ASSERT_TRUE (slot->isLoaded()) << log.warnings.joinIntoString ("\n");
    EXPECT_EQ (slot->getSlotInfo (PluginHost::formatInfo), "VST2");
    EXPECT_EQ (slot->getSlotInfo (PluginHost::fileInfo), file);

    auto render = renderOf (*slot);
    play (*slot, 69);
    render.renderSeconds (0.5);
    const long start = audiomeasure::firstAbove (render.left);
    ASSERT_GE (start, 0);
    const auto from = static_cast<std::size_t> (start);
    EXPECT_NEAR (audiomeasure::pitch (render.left, rate, from, from + 8192), 440.0, 440.0 * 0.02);

    // State round trip into a fresh slot.
    const auto state = slot->getSlotInfo (PluginHost::stateInfo);
    auto restored = makeSlot();
    restored->restoreSlot (file, "VST2", "0", state);
    EXPECT_TRUE (restored->isLoaded());
    EXPECT_EQ (restored->getSlotInfo (PluginHost::nameInfo), slot->getSlotInfo (PluginHost::nameInfo));
}

TEST_P (Vst2PluginTest, WhenNotAcceptedLoadRefusesItButASavedSlotStillRestores)
{
    const juce::String file (GetParam());
    if (! juce::File (file).existsAsFile())
        GTEST_SKIP() << file << " is not installed";

    acceptVst2Plugins = false;
    auto slot = makeSlot (file);
    slot->chooseFile();
    EXPECT_FALSE (slot->isLoaded());
    EXPECT_EQ (log.warnings, juce::StringArray (noPluginAlert));

    slot->restoreSlot (file, "VST2", "0", {});
    EXPECT_TRUE (slot->isLoaded());
    EXPECT_EQ (slot->getSlotInfo (PluginHost::formatInfo), "VST2");
}

INSTANTIATE_TEST_SUITE_P (Debian, Vst2PluginTest,
                          ::testing::Values ("/usr/lib/vst/Kars-vst.so", "/usr/lib/vst/Nekobi-vst.so"));
#endif
} // namespace
