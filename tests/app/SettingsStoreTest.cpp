/*
 * Checks how SettingsStore reads, range-checks and writes back its XML settings file. SetUp points
 * AppPaths at a fresh temporary folder through the --settings-dir option. Each test then prepares
 * or damages the file there and builds a SettingsStore to load it into the global settings.
 * Letting the store go out of scope writes the globals back, and the test reads the file
 * afterwards to see what was stored. The store loads into, and writes from, globals shared across
 * tests, so the tests set many of the values they change back by hand.
 */
#include "TempFolder.h"

#include "app/AppPaths.h"
#include "app/ComputerKeyboard.h"
#include "audio/PluginFormatSetting.h"
#include "audio/TestSound.h"
#include "controller/profiles/ControllerProfiles.h"
#include "controller/commands/EditCommands.h"
#include "controller/input/PadInput.h"
#include "engine/Scales.h"
#include "controller/entry/StepEntry.h"
#include "display/ControllerScreenSettings.h"
#include "engine/SequenceData.h"
#include "engine/LinkFollower.h"
#include "engine/SyncSource.h"
#include "files/MidiExport.h"
#include "files/SettingsStore.h"
#include "files/SongLibrary.h"
#include "midi/MidiPortRole.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace
{
using Entries = std::vector<std::pair<juce::String, juce::String>>;

class SettingsStoreTest : public ::testing::Test
{
protected:
    // Runs before any store is built in the test, so the store's file and folder resolve inside
    // the temporary folder.
    void SetUp() override
    {
        juce::StringArray commandLine { "--settings-dir" };
        commandLine.add (juce::String (folder.text()));
        AppPaths::configure (commandLine);
    }

    // The file the store reads and writes: Velka.xml at the top of the temporary folder, as the
    // path check in the malformed-file test confirms.
    juce::File settingsFile() const { return juce::File (juce::String (folder.text())).getChildFile ("Velka.xml"); }

    // Replaces the file with a PROPERTIES document holding one VALUE element per entry, in the
    // given order, each value in its val attribute; an empty list gives a document with no values.
    // A failing ASSERT_TRUE returns only from this helper, so the calling test goes on.
    void writeSettings (const Entries& entries) const
    {
        juce::XmlElement doc ("PROPERTIES");
        for (const auto& [key, value] : entries)
        {
            auto* e = doc.createNewChildElement ("VALUE");
            e->setAttribute ("name", key);
            e->setAttribute ("val", value);
        }
        ASSERT_TRUE (doc.writeTo (settingsFile()));
    }

    // The settings as stored on disk: key to the text of its value.
    juce::StringPairArray storedSettings() const
    {
        juce::StringPairArray stored;
        // A missing or unreadable file leaves the result empty. A VALUE that holds an element,
        // such as Audio Out's DEVICESETUP, yields that element's single-line text without a
        // header; any other VALUE yields its val attribute. A name seen twice keeps its later
        // value.
        if (auto doc = juce::parseXML (settingsFile()))
            for (auto* e : doc->getChildWithTagNameIterator ("VALUE"))
                stored.set (e->getStringAttribute ("name"),
                            e->getFirstChildElement() != nullptr ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                                                    : e->getStringAttribute ("val"));
        return stored;
    }

    TempFolder folder;
};

// One load check: the file to write, how to set the variable beforehand, how to read it back as an
// int, and the value the load must leave.
struct LoadCase
{
    const char* name;
    Entries file;
    std::function<void()> spoil; // sets the variable to a value no case expects
    std::function<int()> read;
    int expected;
};

TEST_F (SettingsStoreTest, ValuesAreCheckedAgainstTheirRangesOnLoad)
{
    // bpmMax is spoiled too. In the BPM Max missing case, 399 must load although the leftover
    // maximum is 77, so the check cannot be using the value left from before.
    auto spoilBpm = [] { bpm = 77; bpmMax = 77; };
    auto readBpm = [] { return static_cast<int> (bpm.load()); };
    auto spoilOffset = [] { stepOffset = 55; };
    auto readOffset = [] { return static_cast<int> (stepOffset.load()); };
    auto spoilScale = [] { scale = 9; };
    auto readScale = [] { return scale.load(); };
    auto spoilInfo = [] { controllerScreenInfo = false; };
    auto readInfo = [] { return controllerScreenInfo ? 1 : 0; };
    auto spoilTones = [] { userScaleTones[3] = 7; };
    auto readTones = [] { return static_cast<int> (userScaleTones[3]); };
    auto spoilTimeBase = [] { timeBase = 77; };
    auto readTimeBase = [] { return static_cast<int> (timeBase.load()); };
    auto spoilRoot = [] { root = 9; };
    auto readRoot = [] { return static_cast<int> (root); };
    auto spoilSource = [] { syncSource = syncJackTransport; };
    auto spoilQuantum = [] { linkQuantum = 9; };
    auto readQuantum = [] { return linkQuantum.load(); };
    auto readSource = [] { return syncSource.load(); };
    auto spoilMaster = [] { jackTimebaseMaster = true; };
    auto readMaster = [] { return jackTimebaseMaster.load() ? 1 : 0; };
    auto spoilSwitch = [] { songSwitch = switchNow; };
    auto readSwitch = [] { return songSwitch.load(); };
    auto spoilChannel = [] { songSelectChannel = 5; };
    auto readChannel = [] { return songSelectChannel.load(); };

    // Where the expected value differs from the file's, the store fell back. BPM 250 over a
    // maximum of 200 gives 120; Scale Type 26 gives 1, while an unavailable 5 gives 0; tones 0
    // give 4095. The Time Base texts are 2^32 + 96 and 2^64 + 96, and both give 48 rather than 96,
    // so the number is neither wrapped to 32 bits nor cut to 64.
    const std::vector<LoadCase> cases {
        { "BPM above the BPM Max just read", { { "BPM Max", "200" }, { "BPM", "250" } }, spoilBpm, readBpm, 120 },
        { "BPM at the BPM Max just read", { { "BPM Max", "200" }, { "BPM", "200" } }, spoilBpm, readBpm, 200 },
        { "BPM Max missing", { { "BPM", "399" } }, spoilBpm, readBpm, 399 },
        { "BPM not a number", { { "BPM", "fast" } }, spoilBpm, readBpm, 120 },
        { "Sync Offset below range", { { "Sync Offset", "-200" } }, spoilOffset, readOffset, 0 },
        { "Sync Offset lowest", { { "Sync Offset", "-199" } }, spoilOffset, readOffset, -199 },
        { "Sync Offset highest", { { "Sync Offset", "399" } }, spoilOffset, readOffset, 399 },
        { "Sync Offset above range", { { "Sync Offset", "400" } }, spoilOffset, readOffset, 0 },
        { "Scale Type not available", { { "Available Scales", "1" }, { "Scale Type", "5" } }, spoilScale, readScale, 0 },
        { "Scale Type available", { { "Scale Type", "5" } }, spoilScale, readScale, 5 },
        { "Scale Type above range", { { "Scale Type", "26" } }, spoilScale, readScale, 1 },
        { "Controller Screen Info stored off", { { "Controller Screen Info", "0" } }, spoilInfo, readInfo, 0 },
        { "Controller Screen Info missing", {}, spoilInfo, readInfo, 1 },
        { "user scale tones 0", { { "User Scale Tones 3", "0" } }, spoilTones, readTones, 4095 },
        { "user scale tones in range", { { "User Scale Tones 3", "9" } }, spoilTones, readTones, 9 },
        { "blanks and trailing text", { { "Time Base", "  96 ticks" } }, spoilTimeBase, readTimeBase, 96 },
        { "number that wraps into range in 32 bits", { { "Time Base", "4294967392" } }, spoilTimeBase, readTimeBase, 48 },
        { "number too long for 64 bits", { { "Time Base", "18446744073709551712" } }, spoilTimeBase, readTimeBase, 48 },
        { "text reads as 0, which is in range", { { "Root Tone", "abc" } }, spoilRoot, readRoot, 0 },
        { "Sync Source MIDI Clock", { { "Sync Source", "1" } }, spoilSource, readSource, syncMidiClock },
        { "Sync Source unknown", { { "Sync Source", "7" } }, spoilSource, readSource, syncInternal },
        { "Sync Source missing: as before it existed", {}, spoilSource, readSource, syncInternal },
        { "Sync Source Ableton Link", { { "Sync Source", "3" } }, spoilSource, readSource, syncAbletonLink },
        { "Link Quantum in range", { { "Link Quantum", "7" } }, spoilQuantum, readQuantum, 7 },
        { "Link Quantum highest", { { "Link Quantum", "16" } }, spoilQuantum, readQuantum, 16 },
        { "Link Quantum 0", { { "Link Quantum", "0" } }, spoilQuantum, readQuantum, defaultLinkQuantum },
        { "Link Quantum above range", { { "Link Quantum", "17" } }, spoilQuantum, readQuantum, defaultLinkQuantum },
        { "Link Quantum missing: as before it existed", {}, spoilQuantum, readQuantum, defaultLinkQuantum },
        { "Sync Source JACK Transport", { { "Sync Source", "2" } }, spoilSource, readSource, syncJackTransport },
        { "JACK Timebase Master stored on", { { "JACK Timebase Master", "1" } }, spoilMaster, readMaster, 1 },
        { "JACK Timebase Master missing: off, as before it existed", {}, spoilMaster, readMaster, 0 },
        { "JACK Timebase Master out of range", { { "JACK Timebase Master", "2" } }, spoilMaster, readMaster, 0 },
        { "Song Switch Loop End", { { "Song Switch", "1" } }, spoilSwitch, readSwitch, switchLoopEnd },
        { "Song Switch unknown", { { "Song Switch", "3" } }, spoilSwitch, readSwitch, switchNextBar },
        { "Song Switch missing", {}, spoilSwitch, readSwitch, switchNextBar },
        { "Song Select Channel 16", { { "Song Select Channel", "16" } }, spoilChannel, readChannel, 16 },
        { "Song Select Channel 17", { { "Song Select Channel", "17" } }, spoilChannel, readChannel, 0 },
        { "Song Select Channel missing: off", {}, spoilChannel, readChannel, 0 },
    };

    // Spoil runs after the file is written and before the store is built, so only the load can set
    // the expected value. Each store writes its file on the way out, but the next case's
    // writeSettings replaces it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeSettings (c.file);
        c.spoil();
        {
            // Scoped so that the store is destroyed, and its writing done, within the case.
            SettingsStore store;
            EXPECT_EQ (c.read(), c.expected);
        }
    }
    // The cases leave the sync source and the timebase master changed, so both are reset here.
    setSyncSource (syncInternal);
    jackTimebaseMaster = false;
}

// Without a stored folder the songs live in "Songs" beside the settings
// file, and the folder stays unnamed in the file, so a settings folder that is
// copied or moved (a session manager's duplicate) keeps its own songs; the
// current song's name comes back as it was stored.
TEST_F (SettingsStoreTest, SongFolderDefaultsToSongsBesideTheSettingsFile)
{
    writeSettings ({ { "Current Song", "Gig Opener" } });
    {
        SettingsStore store;
        EXPECT_TRUE (songFolder.empty());
        EXPECT_EQ (currentSong, "Gig Opener");
    }
    // The loaded song name and folder are cleared once the store is gone.
    currentSong.clear();
    songFolder.clear();
}

// Where JACK is not built in, a file that chose "JACK Transport" (written
// where it is) loads as "Internal".
TEST_F (SettingsStoreTest, JackTransportNotOfferedLoadsAsInternal)
{
    writeSettings ({ { "Sync Source", "2" } });
    // Set before the store is built, since the test expects the load itself to apply it.
    // syncSource starts at MIDI Clock, so Internal can only come from the load.
    offerJackTransport (false);
    syncSource = syncMidiClock;
    {
        SettingsStore store;
        EXPECT_EQ (syncSource.load(), syncInternal);
    }
    offerJackTransport (true);
}

TEST_F (SettingsStoreTest, MissingOrMalformedFileGivesDefaultsAndIsWrittenAtTheEnd)
{
    // Three starting states: no file, a file whose VALUE tag is never closed, and a well-formed
    // file whose root is not PROPERTIES. Each must load defaults, even though both text files hold
    // BPM 250.
    const std::vector<std::pair<const char*, std::function<void()>>> starts {
        { "missing", [] {} },
        { "malformed", [this] { settingsFile().replaceWithText ("<PROPERTIES><VALUE name=\"BPM\" val=\"250\""); } },
        { "other document", [this] { settingsFile().replaceWithText ("<OTHER><VALUE name=\"BPM\" val=\"250\"/></OTHER>"); } },
    };

    for (const auto& [name, start] : starts)
    {
        SCOPED_TRACE (name);
        // Removes the file the previous iteration's store wrote, so each start begins from
        // nothing.
        settingsFile().deleteFile();
        start();
        // Spoiled so that the defaults checked below can only come from the load.
        bpm = 77;
        midiFilePath = "elsewhere";
        {
            SettingsStore store;
            EXPECT_EQ (bpm.load(), 120);
            EXPECT_EQ (midiFilePath, AppPaths::desktopFolder().getFullPathName().toStdString());
            EXPECT_EQ (store.getSettingsFilePath(), settingsFile().getFullPathName());
            EXPECT_EQ (store.getSettingsFolderPath(), juce::String (folder.text()));
        }

        // Read after the store is destroyed: its write replaced the bad or missing file with a
        // full set of defaults, tables such as the user scale tones included.
        const auto stored = storedSettings();
        EXPECT_EQ (stored["BPM"], "120");
        EXPECT_EQ (stored["Controller Screen Info"], "1");
        EXPECT_EQ (stored["Func Pad 4"], "1");
        EXPECT_EQ (stored["Computer Keyboard 4th row"], "ZXCVBNM,");
        EXPECT_EQ (stored["User Scale Tones 9"], "4095");
    }
}

TEST_F (SettingsStoreTest, SettingsFileThatIsALinkIsWrittenThroughAndStaysALink)
{
    // A second temporary folder holds the real file; the settings path becomes a symbolic link to
    // it.
    TempFolder synced;
    const juce::File target (juce::String (synced.text()) + "/shared.xml");
    ASSERT_TRUE (target.replaceWithText ("<PROPERTIES><VALUE name=\"BPM\" val=\"250\"/></PROPERTIES>"));
    // JUCE's createSymbolicLink is called on the link's target and given the link to make. This
    // creates settingsFile() pointing at shared.xml, overwriting any file already there.
    ASSERT_TRUE (target.createSymbolicLink (settingsFile(), true));

    {
        SettingsStore store;
        EXPECT_EQ (bpm.load(), 250);
        EXPECT_EQ (store.getSettingsFilePath(), settingsFile().getFullPathName());
        bpm = 140;
    }

    // After the write the path is still a link and the new BPM is read through it. The target's
    // folder holds only shared.xml, so nothing else was left beside it.
    EXPECT_TRUE (settingsFile().isSymbolicLink());
    EXPECT_EQ (storedSettings()["BPM"], "140");
    EXPECT_EQ (synced.names(), std::vector<std::string> { "shared.xml" });
}

TEST_F (SettingsStoreTest, EveryKindOfKeyComesBack)
{
    // writeSettings only writes val attributes. The Audio Out entry, whose value is an element, is
    // therefore spliced in by replacing the closing PROPERTIES tag.
    writeSettings ({ { "Plug-in 2 File", "/plugins/synth.vst3" }, { "Plug-in 2 State", "AAEC" } });
    settingsFile().replaceWithText (settingsFile().loadFileAsString().replace (
        "</PROPERTIES>", "<VALUE name=\"Audio Out\"><DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/></VALUE></PROPERTIES>"));

    {
        SettingsStore store;
        // Plug-in 2 maps to index 1 and its File to slot 0; its State is slot 3, checked after the
        // reload.
        EXPECT_EQ (store.pluginTexts[1][0], "/plugins/synth.vst3");
        // Everything set from here to the end of the scope is written when the store is destroyed,
        // and must come back on the second load below.
        bpmMax = 500;
        bpm = 450;
        stepOffset = -5;
        controllerType = ApcMini;
        // A name with a non-ASCII character checks that UTF-8 text survives the round trip.
        midiPortDeviceNames[2] = juce::String::fromUTF8 ("Launchpad \xc3\xa9");
        midiPortDeviceNames[static_cast<size_t> (MidiPortRole::SyncIn)] = "Drum Machine";
        setSyncSource (syncMidiClock);
        setLinkQuantum (6);
        jackTimebaseMaster = true;
        testSoundVolume = 0;
        launchpadCustomColour[3] = 127;
        controllerScreenInfo = false;
        routing[3] = 6;
        midiFilePath = "/home/someone/Music";
        funcPadAction[0] = 23;
        computerKeyboardRows[1] = "asdfghjk";
        userScaleTones[9] = 0xA5;
        pasteFilter[3] = 65535;
        acceptVst2Plugins = true;
        // With the scale in the edit buffer, the store writes the scale it was made from, 7. The
        // check after the scope shows that scale itself reads 7 once the store is gone.
        scaleBeforeBuffer = 7;
        scale = userScaleBufferType;
    }
    EXPECT_EQ (scale, 7);

    const auto stored = storedSettings();
    EXPECT_EQ (stored["Controller Screen Info"], "0");
    EXPECT_EQ (stored["Plug-in VST2 Test"], "1");
    EXPECT_EQ (stored["Scale Type"], "7");
    EXPECT_TRUE (stored["Audio Out"].startsWith ("<DEVICESETUP")) << stored["Audio Out"];

    // Every value just written is set to something else, so each check below can pass only if the
    // second store loads it from the file.
    bpmMax = 1;
    bpm = 1;
    stepOffset = 0;
    controllerType = 0;
    midiPortDeviceNames[2] = {};
    midiPortDeviceNames[static_cast<size_t> (MidiPortRole::SyncIn)] = {};
    setSyncSource (syncInternal);
    setLinkQuantum (defaultLinkQuantum);
    jackTimebaseMaster = false;
    testSoundVolume = 50;
    launchpadCustomColour[3] = 0;
    controllerScreenInfo = true;
    routing[3] = 0;
    midiFilePath.clear();
    funcPadAction[0] = 0;
    computerKeyboardRows[1].clear();
    userScaleTones[9] = 1;
    pasteFilter[3] = 0;
    acceptVst2Plugins = false;
    scale = 0;

    // Not scoped: this store lives to the end of the test, so its destructor writes the file again
    // after the checks.
    SettingsStore store;
    EXPECT_EQ (bpmMax.load(), 500);
    EXPECT_EQ (bpm.load(), 450);
    EXPECT_EQ (stepOffset.load(), -5);
    EXPECT_EQ (controllerType.load(), ApcMini);
    EXPECT_EQ (midiPortDeviceNames[2], juce::String::fromUTF8 ("Launchpad \xc3\xa9"));
    EXPECT_EQ (midiPortDeviceNames[static_cast<size_t> (MidiPortRole::SyncIn)], "Drum Machine");
    EXPECT_EQ (syncSource.load(), syncMidiClock);
    EXPECT_EQ (linkQuantum.load(), 6);
    setLinkQuantum (defaultLinkQuantum);
    EXPECT_TRUE (jackTimebaseMaster.load());
    jackTimebaseMaster = false;
    midiPortDeviceNames[static_cast<size_t> (MidiPortRole::SyncIn)] = {};
    setSyncSource (syncInternal);
    EXPECT_EQ (testSoundVolume.load(), 0);
    EXPECT_EQ (launchpadCustomColour[3], 127);
    EXPECT_FALSE (controllerScreenInfo);
    EXPECT_EQ (routing[3].load(), 6);
    EXPECT_EQ (midiFilePath, "/home/someone/Music");
    EXPECT_EQ (funcPadAction[0], 23);
    EXPECT_EQ (computerKeyboardRows[1], "asdfghjk");
    EXPECT_EQ (userScaleTones[9], 0xA5);
    EXPECT_EQ (pasteFilter[3], 65535);
    EXPECT_TRUE (acceptVst2Plugins);
    EXPECT_EQ (scale, 7);
    EXPECT_EQ (store.pluginTexts[1][0], "/plugins/synth.vst3");
    EXPECT_EQ (store.pluginTexts[1][3], "AAEC");

    // The Audio Out element comes back as the saved device state, with its tag and attributes
    // intact.
    auto device = store.takeSavedDeviceState();
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->hasTagName ("DEVICESETUP"));
    EXPECT_EQ (device->getStringAttribute ("audioOutputDeviceName"), "system");
}

TEST_F (SettingsStoreTest, UnreadableAudioOutLeavesNoDeviceState)
{
    // The value is plain text, not a DEVICESETUP element, so there is no device state to hand
    // over.
    writeSettings ({ { "Audio Out", "default device" } });
    SettingsStore store;
    EXPECT_EQ (store.takeSavedDeviceState(), nullptr);
}

// Keys the table does not know (a newer version's) come back as they were,
// after the table's keys; a key given twice takes its last value. A value
// that is an XML element stays one.
TEST_F (SettingsStoreTest, UnknownKeysAreKeptAfterTheTable)
{
    // Zebra comes first in the file, Alpha holds an element, BPM appears twice, and the last entry
    // has an empty name.
    settingsFile().replaceWithText ("<PROPERTIES><VALUE name=\"Zebra\" val=\"z\"/><VALUE name=\"BPM\" val=\"90\"/>"
                                    "<VALUE name=\"Alpha\"><THING a=\"1\"/></VALUE><VALUE name=\"BPM\" val=\"91\"/>"
                                    "<VALUE name=\"\" val=\"nameless\"/></PROPERTIES>");
    {
        SettingsStore store;
        // The second BPM, 91, wins over the first, 90.
        EXPECT_EQ (bpm.load(), 91);
    }
    juce::StringArray names;
    if (auto doc = juce::parseXML (settingsFile()))
        for (auto* e : doc->getChildWithTagNameIterator ("VALUE"))
            names.add (e->getStringAttribute ("name"));
    // The table's keys are written first, starting with Time Base, and the unknown keys last.
    // Alpha is written before Zebra, although Zebra came first in the file.
    ASSERT_GE (names.size(), 3);
    EXPECT_EQ (names[0], "Time Base");
    EXPECT_EQ (names.indexOf ("Alpha"), names.size() - 2);
    EXPECT_EQ (names.indexOf ("Zebra"), names.size() - 1);
    // Searching for a second BPM after the first one finds none.
    EXPECT_EQ (names.indexOf ("BPM", false, names.indexOf ("BPM") + 1), -1) << "a key given twice is written once";
    const auto stored = storedSettings();
    EXPECT_EQ (stored["Zebra"], "z");
    EXPECT_EQ (stored["Alpha"], "<THING a=\"1\"/>");
    EXPECT_EQ (stored["BPM"], "91");
}

// The change count goes up once per change of a setting's variable, and not
// for the plug-in texts, which their owner hands over.
TEST_F (SettingsStoreTest, ChangeCountFollowsTheVariables)
{
    SettingsStore store;
    // Reading the count does not change it; each check below polls it again.
    const auto start = store.changeCount();
    EXPECT_EQ (store.changeCount(), start);
    bpm = 133;
    EXPECT_EQ (store.changeCount(), start + 1);
    EXPECT_EQ (store.changeCount(), start + 1);
    // Three assignments, one count. The function-pad keys change. Putting the scale into the edit
    // buffer, with scaleBeforeBuffer equal to the current scale, leaves the stored scale the same.
    // So start + 1 becomes start + 2.
    computerKeyboardFuncPads = "1234";
    scaleBeforeBuffer = scale.load();
    scale = userScaleBufferType; // stored as the scale it was made from
    EXPECT_EQ (store.changeCount(), start + 2);
    EXPECT_EQ (scale.load(), userScaleBufferType) << "looking does not leave the edit buffer";
    // Assigning plug-in texts is not a change of a setting's variable, so the count stays at start
    // + 2.
    store.pluginTexts[0] = { "/x.vst3", "VST3", "0", "c3RhdGU=" };
    EXPECT_EQ (store.changeCount(), start + 2);
    // Takes the scale back out of the edit buffer.
    scale = scaleBeforeBuffer;
}

TEST_F (SettingsStoreTest, KeysAreWrittenInTableOrder)
{
    { SettingsStore store; }

    juce::StringArray names;
    if (auto doc = juce::parseXML (settingsFile()))
        for (auto* e : doc->getChildWithTagNameIterator ("VALUE"))
            names.add (e->getStringAttribute ("name"));

    // 92 keys in the table's fixed order, with Scale Type right after Available Scales and Plug-in
    // 4 State second from the end.
    ASSERT_EQ (names.size(), 92);
    EXPECT_EQ (names[0], "Time Base");
    EXPECT_EQ (names[3], "BPM");
    EXPECT_EQ (names[names.indexOf ("Available Scales") + 1], "Scale Type");
    EXPECT_EQ (names[names.size() - 2], "Plug-in 4 State");
}
} // namespace
