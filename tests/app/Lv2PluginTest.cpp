/*
 * Loads LV2 instruments from installed DPF bundles and from bundles written at run time, and
 * checks what the plug-in host slot offers, loads, saves, restores and reports. manifestOf writes
 * Turtle manifests that point at real or absent binaries, so one bundle can declare several
 * instruments, an effect or nothing loadable. Each test is skipped without a display or without
 * the installed bundles. Checks compare the slot's texts, the warnings, type names and messages
 * gathered in the fixture's log, lines written to stderr, and the rendered audio of note 69.
 */
#include "PluginHostFixture.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#if JUCE_PLUGINHOST_LV2
namespace
{
using namespace pluginfixture;

// Debian's DPF instruments (dpf-plugins-lv2) and one of its effects.
const juce::String karsBundle { "/usr/lib/lv2/Kars.lv2" };
const juce::String nekobiBundle { "/usr/lib/lv2/Nekobi.lv2" };
const juce::String effectBundle { "/usr/lib/lv2/MVerb.lv2" };

// A manifest declaring plug-ins (URI, extra types, bundle holding the
// binary and data file).
struct Declared
{
    const char* uri;
    // Written right after "lv2:Plugin", so it is empty or starts with a comma, as in ",
    // lv2:InstrumentPlugin".
    const char* types;
    const char* home;
};

juce::String manifestOf (std::initializer_list<Declared> plugins)
{
    juce::String text ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                       "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n");
    for (const auto& p : plugins)
    {
        const juce::String name = juce::String (p.uri).fromLastOccurrenceOf ("/", false, false);
        // Each plug-in becomes one Turtle statement ending in " .", so entries can be listed in
        // any order.
        text << "<" << p.uri << "> a lv2:Plugin" << p.types << " ; lv2:binary <file://" << p.home << "/" << name
             << "_dsp.so> ; rdfs:seeAlso <file://" << p.home << "/" << name << "_dsp.ttl> .\n";
    }
    return text;
}

class Lv2PluginTest : public PluginHostTest
{
protected:
    void SetUp() override
    {
        PluginHostTest::SetUp();
        // An LV2 editor puts an X window on the desktop when it is created.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display";
        for (const auto& bundle : { karsBundle, nekobiBundle, effectBundle })
            if (! juce::File (bundle).isDirectory())
                GTEST_SKIP() << bundle << " is not installed (dpf-plugins-lv2)";
    }

    // Note 69 from sample 0 for half a second: the samples from where it sounds.
    static std::vector<float> soundOfNote69 (PluginHost& slot)
    {
        auto render = renderOf (slot);
        play (slot, 69, render.timeOfSample (0));
        render.renderSeconds (0.5);
        // firstAbove returns a negative value when no sample exceeds 1e-3; an empty result then
        // fails the peak check in expectNote69.
        const long start = audiomeasure::firstAbove (render.left, 1.0e-3f);
        if (start < 0)
            return {};
        // Leading silence is cut so that peak and pitch are measured from where the note sounds.
        return { render.left.begin() + start, render.left.end() };
    }

    // Sounding at 440 Hz (within 1 %) when `measurePitch`, else just sounding.
    static void expectNote69 (PluginHost& slot, bool measurePitch)
    {
        const auto sound = soundOfNote69 (slot);
        EXPECT_GT (audiomeasure::peak (sound), 0.1f);
        if (measurePitch)
            EXPECT_NEAR (audiomeasure::pitch (sound, rate, 0, 4096), 440.0, 4.4);
    }
};

// Kars plucks a string excited by random noise: its pitch is not steady
// enough to measure reliably, so only its sound is checked.
struct Instrument
{
    const juce::String* bundle;
    const char* name;
    bool measurePitch;
};

class Lv2InstrumentTest : public Lv2PluginTest, public ::testing::WithParamInterface<Instrument>
{
};

TEST_P (Lv2InstrumentTest, LoadsFromItsBundlePlaysNote69KeepsItsStateAndUnloads)
{
    const auto& bundle = *GetParam().bundle;
    const juce::String name (GetParam().name);
    // Picking the bundle folder and picking its manifest.ttl must both load the same plug-in, and
    // in both cases the file text is the bundle folder.
    for (const auto& pick : { bundle, bundle + "/manifest.ttl" })
    {
        SCOPED_TRACE (pick.toStdString());
        // The log is reset for each pick so that warnings from the first pick cannot hide or fail
        // the second.
        log = {};
        auto slot = makeSlot (pick);
        slot->chooseFile();
        ASSERT_TRUE (slot->isLoaded()) << log.warnings.joinIntoString ("\n");
        EXPECT_TRUE (log.warnings.isEmpty()) << log.warnings.joinIntoString ("\n");
        expectTexts (*slot, bundle, "LV2", "0", name);
        expectNote69 (*slot, GetParam().measurePitch);

        const auto state = slot->getSlotInfo (PluginHost::stateInfo);
        juce::MemoryBlock decoded;
        // The saved state is base64 text; it must decode to a non-empty block.
        EXPECT_TRUE (decoded.fromBase64Encoding (state));
        EXPECT_GT (decoded.getSize(), 0u);

        // The second slot is built from the saved texts alone, with no dialog; getting back the
        // identical state shows the state survives the round trip.
        auto restored = makeSlot();
        restored->restoreSlot (bundle, "LV2", "0", state);
        ASSERT_TRUE (restored->isLoaded());
        expectTexts (*restored, bundle, "LV2", "0", name);
        EXPECT_EQ (restored->getSlotInfo (PluginHost::stateInfo), state);
        expectNote69 (*restored, GetParam().measurePitch);

        restored->unloadPlugin (true);
        EXPECT_FALSE (restored->isLoaded());
        // Every info kind from fileInfo through loadedInfo must be empty once the plug-in is
        // unloaded.
        for (int kind = PluginHost::fileInfo; kind <= PluginHost::loadedInfo; ++kind)
            EXPECT_EQ (restored->getSlotInfo (kind), "") << kind;
    }
}

INSTANTIATE_TEST_SUITE_P (Debian, Lv2InstrumentTest,
                          ::testing::Values (Instrument { &karsBundle, "Kars", false }, Instrument { &nekobiBundle, "Nekobi", true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// One bundle declaring two instruments and an effect, out of URI order.
TEST_F (Lv2PluginTest, SeveralInstrumentsOfABundleAreOfferedByUriAndTheEffectIsLeftOut)
{
    TempFolder folder;
    const auto bundle = juce::File (juce::String (folder.text())).getChildFile ("Several.lv2");
    ASSERT_TRUE (bundle.createDirectory());
    // No entry declares an instrument type here, so telling MVerb apart from the two instruments
    // rests on the installed data files each entry links through rdfs:seeAlso.
    bundle.getChildFile ("manifest.ttl").replaceWithText (manifestOf ({
        { "http://distrho.sf.net/plugins/Nekobi", "", "/usr/lib/lv2/Nekobi.lv2" },
        { "http://distrho.sf.net/plugins/MVerb", "", "/usr/lib/lv2/MVerb.lv2" },
        { "http://distrho.sf.net/plugins/Kars", "", "/usr/lib/lv2/Kars.lv2" } }));
    const auto path = bundle.getFullPathName();

    // Choice 1 selects Nekobi, the second of the names offered in URI order, and the index text
    // saved for it is "1".
    auto slot = makeSlot (path, 1);
    slot->chooseFile();
    EXPECT_EQ (log.typeMessage, "2 plug-ins are found in this file.\nSelect one of them.");
    EXPECT_EQ (log.typeNames, juce::StringArray ("Kars", "Nekobi"));
    ASSERT_TRUE (slot->isLoaded());
    expectTexts (*slot, path, "LV2", "1", "Nekobi");

    // "Cancel" keeps Nekobi.
    slot->setDialogs (std::make_unique<ScriptedPluginDialogs> (log, path, -1));
    slot->chooseFile();
    expectTexts (*slot, path, "LV2", "1", "Nekobi");

    auto restored = makeSlot();
    // Index 0 counts only instruments in URI order with the effect left out, so it restores Kars;
    // an empty state is accepted.
    restored->restoreSlot (path, "LV2", "0", {});
    ASSERT_TRUE (restored->isLoaded());
    expectTexts (*restored, path, "LV2", "0", "Kars");
    EXPECT_TRUE (log.warnings.isEmpty()) << log.warnings.joinIntoString ("\n");
}

TEST_F (Lv2PluginTest, BundlesWithoutAnInstrumentShowTheAlertAndTheSlotKeepsItsPlugin)
{
    TempFolder folder;
    const juce::File dir (juce::String (folder.text()));
    // Creates a bundle folder in the temporary folder and returns it so a manifest can be written
    // into it.
    const auto folderOf = [&dir] (const char* name)
    {
        auto bundle = dir.getChildFile (name);
        bundle.createDirectory();
        return bundle;
    };
    folderOf ("Empty.lv2");
    // Not valid Turtle, so the manifest cannot be parsed.
    folderOf ("Broken.lv2").getChildFile ("manifest.ttl").replaceWithText ("<http://example.org/x> a lv2:Plugin ; ;; <<");
    // A folder where the manifest file should be, so there is no file to read.
    folderOf ("ManifestFolder.lv2").getChildFile ("manifest.ttl").createDirectory();
    // Declares a plug-in whose binary and data file lie under a path that does not exist, with no
    // instrument type.
    folderOf ("UnknownPlugin.lv2").getChildFile ("manifest.ttl").replaceWithText (
        manifestOf ({ { "http://example.org/velka/Nothing", "", "/nonexistent" } }));
    auto locked = folderOf ("Unreadable.lv2");
    locked.getChildFile ("manifest.ttl").replaceWithText (manifestOf ({ { "http://distrho.sf.net/plugins/Nekobi", "", "/usr/lib/lv2/Nekobi.lv2" } }));
    // Mode 0 removes every permission from the bundle folder so its manifest cannot be read.
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0), 0);
    // Restores 0700 when the test body ends, even after a failed assertion returns early, so the
    // temporary folder can be removed.
    struct Unlock
    {
        const juce::File& folder;
        ~Unlock() { ::chmod (folder.getFullPathName().toRawUTF8(), 0700); }
    } unlock { locked };
    // The superuser reads any folder; the unreadable case only holds for others.
    const bool lockedIsUnreadable = ::access (locked.getChildFile ("manifest.ttl").getFullPathName().toRawUTF8(), R_OK) != 0;

    auto slot = makeSlot (karsBundle);
    slot->chooseFile();
    ASSERT_TRUE (slot->isLoaded());

    // The effect's bundle has no instrument, and Missing.lv2 is never created.
    std::vector<juce::String> picks { effectBundle, dir.getChildFile ("Empty.lv2").getFullPathName(),
                                      dir.getChildFile ("Broken.lv2").getFullPathName(),
                                      dir.getChildFile ("ManifestFolder.lv2").getFullPathName(),
                                      dir.getChildFile ("UnknownPlugin.lv2").getFullPathName(),
                                      dir.getChildFile ("Missing.lv2").getFullPathName() };
    if (lockedIsUnreadable)
        picks.push_back (locked.getFullPathName());
    for (const auto& pick : picks)
    {
        SCOPED_TRACE (pick.toStdString());
        log.warnings.clear();
        // The path is passed in directly instead of going through the file dialog.
        slot->scanChosenFile (pick);
        // Each pick must give exactly one alert and leave Kars in the slot with its texts
        // unchanged.
        EXPECT_EQ (log.warnings, juce::StringArray (noPluginAlert));
        EXPECT_TRUE (slot->isLoaded());
        expectTexts (*slot, karsBundle, "LV2", "0", "Kars");
    }
}

// An instrument outside the LV2 search path is found in its folder; its
// missing binary makes the creation fail, which empties the slot.
TEST_F (Lv2PluginTest, AnInstrumentWhoseBinaryIsMissingShowsTheCreationAlertAndEmptiesTheSlot)
{
    TempFolder folder;
    const auto bundle = juce::File (juce::String (folder.text())).getChildFile ("Missing.lv2");
    ASSERT_TRUE (bundle.createDirectory());
    // Declaring the instrument type in the manifest makes the scan offer the plug-in, but its
    // binary at /nonexistent/Missing_dsp.so cannot be loaded.
    bundle.getChildFile ("manifest.ttl").replaceWithText (
        manifestOf ({ { "http://example.org/velka/Missing", ", lv2:InstrumentPlugin", "/nonexistent" } }));

    auto slot = makeSlot (karsBundle);
    slot->chooseFile();
    ASSERT_TRUE (slot->isLoaded());
    slot->scanChosenFile (bundle.getFullPathName());
    ASSERT_EQ (log.warnings.size(), 1);
    // A failed creation gives one alert with this prefix followed by the loader's reason.
    EXPECT_TRUE (log.warnings[0].startsWith ("Plug-in Loading...|Cannot load a plugin: ")) << log.warnings[0];
    EXPECT_FALSE (slot->isLoaded());
    EXPECT_EQ (slot->getSlotInfo (PluginHost::fileInfo), "");
}

// Debian 12's so-synth bundles are found but fail to open in every host: at
// start-up that is no reason for an alert, nor for losing the slot.
TEST_F (Lv2PluginTest, ASavedInstrumentThatCannotBeOpenedKeepsItsTextsAndWritesOneLogLine)
{
    TempFolder folder;
    const auto bundle = juce::File (juce::String (folder.text())).getChildFile ("Missing.lv2");
    ASSERT_TRUE (bundle.createDirectory());
    bundle.getChildFile ("manifest.ttl").replaceWithText (
        manifestOf ({ { "http://example.org/velka/Missing", ", lv2:InstrumentPlugin", "/nonexistent" } }));
    // Saved texts in the order restoreSlot takes them: file, format, index and a base64 state.
    const juce::StringArray saved { bundle.getFullPathName(), "LV2", "0", "c3RhdGU=" };

    // Collects the lines written to stderr while it is in scope.
    CapturedLog stderrLines;
    auto slot = makeSlot();
    slot->restoreSlot (saved[0], saved[1], saved[2], saved[3]);
    EXPECT_TRUE (log.warnings.isEmpty()) << log.warnings.joinIntoString ("\n");
    expectKept (*slot, saved, "Missing");
    // Exactly one line is written, and no alert appears in the log.
    ASSERT_EQ (stderrLines.lines.size(), 1);
    EXPECT_TRUE (stderrLines.lines[0].contains ("cannot be opened")) << stderrLines.lines[0];
}

TEST_F (Lv2PluginTest, ASavedLv2SlotWhoseBundleIsGoneOrChangedKeepsItsTextsWithoutAMessage)
{
    struct Case
    {
        const char* what;
        juce::String file, index, name;
    };
    // A bundle that is gone, an index beyond the bundle's single instrument, and a bundle holding
    // only an effect.
    const Case cases[] {
        { "missing bundle", "/nonexistent/Gone.lv2", "0", "Gone" },
        { "index past the instruments", karsBundle, "1", "Kars" },
        { "an effect's bundle", effectBundle, "0", "MVerb" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto slot = makeSlot();
        slot->restoreSlot (c.file, "LV2", c.index, {});
        // The state text is expected empty because none was given, while the other saved texts
        // stay as they were restored.
        expectKept (*slot, { c.file, "LV2", c.index, "" }, c.name);
    }
    // Checked after the loop so that none of the three cases adds a warning.
    EXPECT_TRUE (log.warnings.isEmpty());
}
} // namespace
#endif
