/*
 * Tests of PluginHost slots: loading through scripted file-chooser answers, the MIDI a slot puts
 * into each block, saving and restoring its texts, refusing files that hold no plug-in, and
 * keeping saved texts whose plug-in is not there. Most tests load the fixture bundle, play a note,
 * render offline and measure peak, onset and pitch of the left channel. The fixture plays (program
 * + 1) times the note's frequency, so pitch shows which program was in force. Each test gets fresh
 * slots from makeSlot, and the fixture puts acceptVst2Plugins back after each test.
 */
#include "PluginHostFixture.h"
#include "TempFolder.h"

#include "app/AppPaths.h"
#include "engine/OutputRouting.h"
#include "files/SettingsStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{
using namespace pluginfixture;

// The fixture bundle's path comes from the build; the second path is the binary inside it.
const juce::String fixtureBundle { VELKA_TEST_PLUGIN };
const juce::String fixtureBinary = fixtureBundle + "/Contents/x86_64-linux/VelkaTestSine.so";

// Picking either the bundle or the binary inside it records the bundle as the file, in VST3 format
// at index 0; without VST2 the patterns are "*.vst3;*.lv2".
TEST_F (PluginHostTest, LoadPicksTheBundleOrTheBinaryInsideItAndPlaysNote69At440Hz)
{
    for (const auto& pick : { fixtureBundle, fixtureBinary })
    {
        SCOPED_TRACE (pick.toStdString());
        // The log is emptied for each pick so patterns and warnings from the first pick do not
        // carry into the second.
        log = {};
        auto slot = makeSlot (pick);
        slot->chooseFile();

        EXPECT_EQ (log.patterns, "*.vst3;*.lv2");
        EXPECT_TRUE (log.warnings.isEmpty()) << log.warnings.joinIntoString ("\n");
        ASSERT_TRUE (slot->isLoaded());
        expectTexts (*slot, fixtureBundle, "VST3", "0", "VelkaTestSine");
        EXPECT_NE (slot->getEditor(), nullptr);

        auto render = renderOf (*slot);
        play (*slot, 69);
        render.renderSeconds (0.5);
        // Pitch is measured from the first sample above the threshold so that the silence before
        // the onset is not counted.
        const long start = audiomeasure::firstAbove (render.left);
        ASSERT_GE (start, 0);
        EXPECT_NEAR (audiomeasure::peak (render.left), 1.0f, 1.0e-3f);
        EXPECT_NEAR (audiomeasure::pitch (render.left, rate, static_cast<std::size_t> (start)), 440.0, 0.5);
    }
}

// With VST2 accepted, "*.so" comes first in the patterns; the chooser's empty answer loads nothing
// and raises no warning.
TEST_F (PluginHostTest, TheFilePatternsOfferLv2BundlesAndVst2OnlyWhenAccepted)
{
    acceptVst2Plugins = true;
    auto slot = makeSlot();
    slot->chooseFile();
    EXPECT_EQ (log.patterns, "*.so;*.vst3;*.lv2");
    EXPECT_FALSE (slot->isLoaded());
    EXPECT_TRUE (log.warnings.isEmpty());
}

// Two volumes and two programs are queued for channel 2; only the latest of each goes out, at
// sample zero ahead of the notes: b2 07 20 is controller 7 at 32 and c2 01 is program 1; the notes
// are 60 (3c) and 62 (3e) at velocity 127.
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
    // ::block reaches the fixture's 512-sample block size, which the local buffer of the same name
    // hides.
    slot->collectBlockMidi (block, ::block);
    std::vector<std::pair<int, juce::String>> events;
    for (const auto meta : block)
        events.emplace_back (meta.samplePosition, juce::String::toHexString (meta.data, meta.numBytes));
    const std::vector<std::pair<int, juce::String>> expected {
        { 0, "b2 07 20" }, { 0, "c2 01" }, { 0, "90 3c 7f" }, { 100, "90 3e 7f" }
    };
    EXPECT_EQ (events, expected);

    block.clear();
    // A second block holds nothing: the queued words go out once.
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

    // Sound beginning at sample 1 shows that the program change at sample zero arrived before the
    // note.
    EXPECT_EQ (audiomeasure::firstAbove (render.left), 1);
    EXPECT_NEAR (audiomeasure::pitch (render.left, rate, 1), 880.0, 1.0);
}

TEST_F (PluginHostTest, TheStateSurvivesTheSettingsFileIntoAFreshSlot)
{
    TempFolder folder;
    // The settings folder is sent to a temporary folder so no real settings are read or written.
    juce::StringArray commandLine { "--settings-dir", juce::String (folder.text()) };
    AppPaths::configure (commandLine);

    {
        auto slot = makeSlot (fixtureBundle);
        slot->chooseFile();
        ASSERT_TRUE (slot->isLoaded());
        // Program 2 is applied by rendering one block, so that the saved state holds it.
        slot->setPendingProgram (pendingValueWord (0, 2));
        renderOf (*slot).renderBlocks (1);

        SettingsStore store;
        // The texts go into plug-in slot 2 of the store in PluginHost's info order: file, format,
        // index, then state.
        for (int kind = 0; kind < SettingsStore::numPluginTexts; ++kind)
            store.pluginTexts[2][static_cast<std::size_t> (kind)] = slot->getSlotInfo (kind);
        EXPECT_TRUE (store.pluginTexts[2][3].isNotEmpty());
    }

    // A fresh store, made after the first store and slot are gone, must find the texts in the
    // settings folder.
    SettingsStore store;
    const auto& texts = store.pluginTexts[2];
    auto slot = makeSlot();
    slot->restoreSlot (texts[0], texts[1], texts[2], texts[3]);
    ASSERT_TRUE (slot->isLoaded());
    expectTexts (*slot, fixtureBundle, "VST3", "0", "VelkaTestSine");

    auto render = renderOf (*slot);
    play (*slot, 69);
    render.renderSeconds (0.5);
    // The max with zero keeps the start index from going negative if nothing rose above the
    // threshold; program 2 gives (2 + 1) × 440 = 1320 Hz.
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

    // Loading again drops the old instance: from the sample count at the reload on, the left
    // channel is silent, so the note that was still sounding has ended.
    slot->chooseFile();
    ASSERT_TRUE (slot->isLoaded());
    const auto reloaded = static_cast<std::size_t> (render.samplesSoFar());
    render.renderBlocks (8);
    EXPECT_EQ (audiomeasure::peak (render.left, reloaded), 0.0f);
}

// A text file and an empty folder named as VST3, a text file and a shared library that is no
// plug-in named .so, and a path that does not exist each give the one alert, while the loaded
// plug-in stays.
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

    // VST2 is accepted so that the .so files are scanned too.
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

// An empty answer from the chooser stands for a cancel: the loaded plug-in stays and nothing is
// shown.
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

// Texts that cannot name a plug-in leave every text of the slot empty, with no alert and no log
// line.
TEST_F (PluginHostTest, SavedTextsThatNameNoPluginLeaveTheSlotEmptyWithoutAMessage)
{
    struct Case
    {
        const char* what;
        juce::String file, format, index;
    };
    const Case cases[] {
        { "unknown format", fixtureBundle, "AU", "0" },
        { "empty format", fixtureBundle, "", "0" },
        { "empty file", "", "VST3", "0" },
        { "empty index", fixtureBundle, "VST3", "" },
        { "negative index", fixtureBundle, "VST3", "-1" },
        { "index not a number", fixtureBundle, "VST3", "x" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CapturedLog stderrLines;
        auto slot = makeSlot();
        slot->restoreSlot (c.file, c.format, c.index, "AAAA");
        EXPECT_FALSE (slot->isLoaded());
        for (int kind = PluginHost::fileInfo; kind <= PluginHost::loadedInfo; ++kind)
            EXPECT_EQ (slot->getSlotInfo (kind), "") << kind;
        EXPECT_TRUE (log.warnings.isEmpty());
        EXPECT_TRUE (stderrLines.lines.isEmpty());
    }
}

// A drive not mounted yet, a bundle moved away for one start: the slot keeps
// what the settings said, so that they are written back unchanged, and the
// next start finds the plug-in again.
TEST_F (PluginHostTest, ASavedPluginThatIsNotThereKeepsItsTextsWithoutAnAlert)
{
    // The fixture's name is its bundle name without extension; the slot shows it when the file is
    // there but format or index do not match.
    const auto fixtureName = juce::File (fixtureBundle).getFileNameWithoutExtension();
    struct Case
    {
        const char* what;
        juce::StringArray saved;
        juce::String name;
    };
    // "index with leading zeros" checks that "007" is kept as written rather than rewritten as a
    // number.
    const Case cases[] {
        { "missing file", { "/nonexistent/Gone.vst3", "VST3", "0", "c3RhdGUgb2YgR29uZQ==" }, "Gone" },
        { "index past the types", { fixtureBundle, "VST3", "1", "" }, fixtureName },
        { "wrong format for the file", { fixtureBundle, "VST2", "0", "not even base 64" }, fixtureName },
        { "index with leading zeros", { "/nonexistent/Gone.vst3", "VST3", "007", "AAAA" }, "Gone" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CapturedLog stderrLines;
        auto slot = makeSlot();
        int nameChanges = 0;
        slot->onNameChanged = [&nameChanges] { ++nameChanges; };
        // The slot set to index 2 is logged as "Plug-in 3", counted from one.
        slot->setSlotIndex (2);
        slot->restoreSlot (c.saved[0], c.saved[1], c.saved[2], c.saved[3]);
        expectKept (*slot, c.saved, c.name);
        EXPECT_GE (nameChanges, 1);
        EXPECT_TRUE (log.warnings.isEmpty());
        // Each restore of a missing plug-in writes exactly one log line, starting with the slot
        // and the saved file.
        ASSERT_EQ (stderrLines.lines.size(), 1);
        EXPECT_TRUE (stderrLines.lines[0].startsWith ("Plug-in 3: " + c.saved[0] + " ")) << stderrLines.lines[0];
    }
}

// A failed scan leaves the kept texts as they were; a successful load replaces them, and unloading
// or emptySlot then clears them all.
TEST_F (PluginHostTest, AMissingSlotIsReplacedByALoadedPluginOrEmptiedButNotByAFailedLoad)
{
    const juce::StringArray saved { "/nonexistent/Gone.vst3", "VST3", "0", "AAAA" };
    auto slot = makeSlot();
    slot->restoreSlot (saved[0], saved[1], saved[2], saved[3]);

    slot->scanChosenFile ("/nonexistent/Other.vst3");
    EXPECT_EQ (log.warnings, juce::StringArray (noPluginAlert));
    expectKept (*slot, saved, "Gone");

    slot->setDialogs (std::make_unique<ScriptedPluginDialogs> (log, fixtureBundle));
    slot->chooseFile();
    ASSERT_TRUE (slot->isLoaded());
    expectTexts (*slot, fixtureBundle, "VST3", "0", "VelkaTestSine");
    slot->unloadPlugin (true);
    for (int kind = PluginHost::fileInfo; kind <= PluginHost::loadedInfo; ++kind)
        EXPECT_EQ (slot->getSlotInfo (kind), "") << kind;

    auto emptied = makeSlot();
    emptied->restoreSlot (saved[0], saved[1], saved[2], saved[3]);
    int nameChanges = 0;
    emptied->onNameChanged = [&nameChanges] { ++nameChanges; };
    emptied->emptySlot();
    for (int kind = PluginHost::fileInfo; kind <= PluginHost::loadedInfo; ++kind)
        EXPECT_EQ (emptied->getSlotInfo (kind), "") << kind;
    // Emptying a kept slot announces the name change once.
    EXPECT_EQ (nameChanges, 1);
}

// Unloading drops the instance and its editor, clears every text and announces the name change
// once.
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

// Each test skips when its file is not installed; the pitch is taken over 8192 samples from the
// onset, within 2% of 440 Hz.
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

// With VST2 refused the chooser's pick gives the alert, yet a saved VST2 slot with an empty state
// still restores.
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

// The two installed VST2 instruments each run both tests above.
INSTANTIATE_TEST_SUITE_P (Debian, Vst2PluginTest,
                          ::testing::Values ("/usr/lib/vst/Kars-vst.so", "/usr/lib/vst/Nekobi-vst.so"));
#endif
} // namespace
