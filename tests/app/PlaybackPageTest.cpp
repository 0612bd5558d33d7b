/*
 * Tests of the playback settings page against the shared globals it reads and writes (routings,
 * channel volume and program, test-sound volume, sync settings) and against the recorder of sent
 * MIDI. Each test builds a PlaybackPageContents with a RecordedAudioOut, works a widget with
 * synchronous notification where it can, then checks the global, the recorded calls or the
 * recorded bytes. Globals changed through setters are put back at the end of a test, as they
 * outlive it. Tests given a MidiDev over a fake backend also check the device boxes the page
 * places.
 */
#include "FakeMidiBackend.h"
#include "SettingsFixture.h"

#include "engine/LinkFollower.h"
#include "midi/MidiDev.h"
#include "settings/PlaybackPage.h"

namespace
{
using Bytes = std::vector<std::uint8_t>;
using PlaybackPageTest = SettingsPageTest;

// The audio output's operations as the page calls them, recorded.
struct RecordedAudioOut
{
    // Each call in the order it arrives, as the action name followed by the slot number where
    // there is one.
    std::vector<std::string> calls;
    // The name reported for each slot; the page shows an empty string for a slot with nothing in
    // it.
    std::array<juce::String, numPluginSlots> names { "Synth A", "", "Pad C", "" };

    // The five lambdas capture this, so a RecordedAudioOut must outlive every page built from its
    // actions.
    AudioOutActions actions()
    {
        return { [this] { calls.push_back ("showDeviceSelector"); },
                 [this] (int slot) { return names[static_cast<size_t> (slot)]; },
                 [this] (int slot) { calls.push_back ("chooseFile " + std::to_string (slot)); },
                 [this] (int slot) { calls.push_back ("openEditorWindow " + std::to_string (slot)); },
                 [this] (int slot) { calls.push_back ("unloadPlugin " + std::to_string (slot)); } };
    }
};

// A routing left at destinationNone becomes the test sound while the instrument port is closed and
// MIDI Out while it is open; a routing already set is kept either way.
TEST_F (PlaybackPageTest, UnsetRoutingsResolveByTheInstrumentOutputWhenThePageIsBuilt)
{
    auto devices = std::make_shared<FakeMidiDevices>();
    devices->outputs = { juce::MidiDeviceInfo ("Synth", "Synth") };
    // The stored device name of the instrument port is a global; it is emptied here and again at
    // the end so no other test sees a name left by this one.
    midiPortDeviceNames[static_cast<size_t> (MidiPortRole::InstrumentOut)] = {};
    MidiDev dev (std::make_unique<FakeMidiBackend> (devices));
    // Polling finds the one fake output; pumping lets the asynchronous box updates land before the
    // boxes are used.
    dev.pollDevices();
    pumpMessages();

    struct Case
    {
        bool instrumentOpen;
        int stored;
        int shown;
    };
    // Worked rows: closed with none stored shows the test sound, open with none shows MIDI Out,
    // the second plug-in slot stays as stored when closed, and the test sound stays as stored when
    // open.
    const Case cases[] {
        { false, destinationNone, destinationTestSound },
        { true, destinationNone, destinationMidiOut },
        { false, destinationPlugin1 + 1, destinationPlugin1 + 1 },
        { true, destinationTestSound, destinationTestSound },
    };
    RecordedAudioOut audio;
    for (const auto& c : cases)
    {
        auto& box = dev.getComboBox (MidiPortRole::InstrumentOut);
        // Id 1 is the "Synth" device; the id equal to the item count is the last item, which the
        // assert below shows leaves the port closed.
        box.setSelectedId (c.instrumentOpen ? 1 : box.getNumItems(), juce::sendNotificationAsync);
        pumpMessages();
        ASSERT_EQ (dev.getPortIndex (MidiPortRole::InstrumentOut) != -1, c.instrumentOpen);
        // Every track is set before the page exists, since the page resolves the routings only
        // when it is built.
        for (auto& r : routing)
            r.store (c.stored);
        // Cleared so that the check below sees only what building the page sends.
        recorder.clear();

        PlaybackPageContents page (&dev, audio.actions());
        for (size_t t = 0; t < numTracks; ++t)
        {
            EXPECT_EQ (routing[t].load(), c.shown) << c.instrumentOpen << " " << c.stored;
            EXPECT_EQ (page.routingLists[t].getSelectedId(), c.shown);
        }
        EXPECT_TRUE (recorder.sent.empty()) << "resolving sends nothing";
    }
    midiPortDeviceNames[static_cast<size_t> (MidiPortRole::InstrumentOut)] = {};
}

// Leaving MIDI Out for the test sound silences the instrument port first, then sends the track's
// channel volume and program to the test sound.
TEST_F (PlaybackPageTest, SwitchingFromMidiOutToTestSoundSilencesTheInstrumentFirst)
{
    recorder.instrumentOpen = true;
    routing[1].store (destinationMidiOut);
    trackChannel[1] = 3;
    channelVolume[3] = 90;
    channelProgram[3] = 12;
    RecordedAudioOut audio;
    PlaybackPageContents page (nullptr, audio.actions());
    // The third item of a routing list is the first plug-in slot.
    EXPECT_EQ (page.routingLists[1].getItemText (2), "Plug-in 1");

    page.routingLists[1].setSelectedId (destinationTestSound, juce::sendNotificationSync);

    EXPECT_EQ (routing[1].load(), destinationTestSound);
    std::vector<Bytes> silence;
    // Controllers 120 and 123 with value zero on every one of the 16 channels, the channel in the
    // low nibble of 0xB0: 32 messages in all.
    for (std::uint8_t ch = 0; ch < 16; ++ch)
    {
        silence.push_back ({ static_cast<std::uint8_t> (0xB0 | ch), 120, 0 });
        silence.push_back ({ static_cast<std::uint8_t> (0xB0 | ch), 123, 0 });
    }
    EXPECT_EQ (recorder.bytesOn (RecordingHost::Port::Instrument), silence);
    // Channel 3 from trackChannel: controller 7 carries volume 90, then program change 12.
    EXPECT_EQ (recorder.bytesOn (RecordingHost::Port::TestSound), (std::vector<Bytes> { { 0xB3, 7, 90 }, { 0xC3, 12 } }));
    ASSERT_FALSE (recorder.sent.empty());
    // The very first message of all goes to the instrument, so the silencing comes before the test
    // sound is set up.
    EXPECT_EQ (recorder.sent.front().port, RecordingHost::Port::Instrument);
}

TEST_F (PlaybackPageTest, VolumeSyncAndThePluginAndDeviceButtonsReachTheirTargets)
{
    testSoundVolume.store (20);
    syncOn.store (0);
    RecordedAudioOut audio;
    PlaybackPageContents page (nullptr, audio.actions());
    EXPECT_EQ (page.volume.getValue(), 20.0);
    EXPECT_FALSE (page.syncOnButton.getToggleState());
    EXPECT_EQ (page.pluginSlots[0].name.getText(), "Synth A");
    EXPECT_EQ (page.pluginSlots[2].name.getText(), "Pad C");
    EXPECT_TRUE (page.pluginSlots[0].name.isReadOnly());

    // The slider sets testSoundVolume directly, and a click on the sync button turns syncOn from 0
    // to 1.
    page.volume.setValue (73, juce::sendNotificationSync);
    EXPECT_EQ (testSoundVolume.load(), 73);
    click (page.syncOnButton);
    EXPECT_EQ (syncOn.load(), 1);

    click (page.pluginSlots[3].load);
    click (page.pluginSlots[1].window);
    click (page.pluginSlots[2].unload);
    click (page.deviceSelector);
    EXPECT_EQ (audio.calls, (std::vector<std::string> { "chooseFile 3", "openEditorWindow 1", "unloadPlugin 2", "showDeviceSelector" }));

    // The page reads the names again only when refreshPluginNames is called.
    audio.names = { "", "Strings", "", "Bass" };
    page.refreshPluginNames();
    EXPECT_EQ (page.pluginSlots[0].name.getText(), "");
    EXPECT_EQ (page.pluginSlots[3].name.getText(), "Bass");
}

// The list's ids are the source value plus one: id 1 is syncInternal and id 2 is syncMidiClock.
TEST_F (PlaybackPageTest, TheSyncSourceListShowsAndSetsTheSource)
{
    setSyncSource (syncMidiClock);
    RecordedAudioOut audio;
    PlaybackPageContents page (nullptr, audio.actions());
    EXPECT_EQ (page.syncSourceList.getText(), "MIDI Clock");
    EXPECT_EQ (page.syncSourceList.getNumItems(), static_cast<int> (offeredSyncSources.size()));

    page.syncSourceList.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (syncSource.load(), syncInternal);
    page.syncSourceList.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (syncSource.load(), syncMidiClock);
    page.syncSourceList.setSelectedId (syncJackTransport + 1, juce::sendNotificationSync);
    EXPECT_EQ (syncSource.load(), syncJackTransport);
    page.syncSourceList.setSelectedId (syncAbletonLink + 1, juce::sendNotificationSync);
    EXPECT_EQ (syncSource.load(), syncAbletonLink);
    EXPECT_EQ (page.syncSourceList.getText(), "Ableton Link");
    // The sync source is a global, so it is put back to internal for the tests that follow.
    setSyncSource (syncInternal);
}

// Here the id of each item is the quantum itself, so id 8 sets a quantum of 8.
TEST_F (PlaybackPageTest, TheLinkQuantumListShowsAndSetsTheQuantum)
{
    setLinkQuantum (3);
    RecordedAudioOut audio;
    PlaybackPageContents page (nullptr, audio.actions());
    EXPECT_EQ (page.linkQuantumList.getText(), "3");
    EXPECT_EQ (page.linkQuantumList.getNumItems(), maxLinkQuantum);
    page.linkQuantumList.setSelectedId (8, juce::sendNotificationSync);
    EXPECT_EQ (linkQuantum.load(), 8);
    setLinkQuantum (defaultLinkQuantum);
}

// Both the Jack transport item and the timebase button come and go with offerJackTransport; the
// button writes jackTimebaseMaster when toggled.
TEST_F (PlaybackPageTest, JackTransportAndItsLeadAreOfferedOnlyWhereJackIs)
{
    for (const bool offered : { true, false })
    {
        offerJackTransport (offered);
        RecordedAudioOut audio;
        PlaybackPageContents page (nullptr, audio.actions());
        EXPECT_EQ (page.syncSourceList.indexOfItemId (syncJackTransport + 1) >= 0, offered);
        EXPECT_EQ (page.timebaseMasterButton.isVisible(), offered);
        if (offered)
        {
            page.timebaseMasterButton.setToggleState (true, juce::sendNotificationSync);
            EXPECT_TRUE (jackTimebaseMaster.load());
            page.timebaseMasterButton.setToggleState (false, juce::sendNotificationSync);
            EXPECT_FALSE (jackTimebaseMaster.load());
        }
    }
    // Jack is offered again afterwards, as it was before the loop.
    offerJackTransport (true);
}

// The page places the MidiDev's three boxes while it lives and gives them back when destroyed,
// leaving them with no parent.
TEST_F (PlaybackPageTest, TheSyncBoxSaysWhereClockGoesWithoutADeviceAndBothBoxesAreOnlyLent)
{
    auto devices = std::make_shared<FakeMidiDevices>();
    MidiDev dev (std::make_unique<FakeMidiBackend> (devices));
    RecordedAudioOut audio;
    {
        PlaybackPageContents page (&dev, audio.actions());
        // A width of 590 leaves margins of 10: the boxes run from 10 to 580, and the unload button
        // at 556 is 24 wide and ends at 580; the page keeps pageHeight, whatever height it is
        // given.
        page.setSize (590, 10000);
        paintOnce (page);
        EXPECT_EQ (page.getHeight(), PlaybackPageContents::pageHeight);
        EXPECT_EQ (dev.getComboBox (MidiPortRole::SyncOut).getTextWhenNothingSelected(), "(The same as a \"MIDI Out\" device)");
        EXPECT_EQ (dev.getComboBox (MidiPortRole::SyncOut).getBounds(), juce::Rectangle<int> (10, 650, 570, 20));
        EXPECT_EQ (dev.getComboBox (MidiPortRole::InstrumentOut).getBounds(), juce::Rectangle<int> (10, 290, 570, 20));
        EXPECT_EQ (page.pluginSlots[3].unload.getBounds(), juce::Rectangle<int> (556, 460, 24, 24));
        EXPECT_EQ (page.pluginSlots[3].name.getBounds(), juce::Rectangle<int> (230, 460, 310, 20));
        EXPECT_EQ (dev.getComboBox (MidiPortRole::SyncIn).getBounds(), juce::Rectangle<int> (10, 750, 570, 20));
        EXPECT_EQ (dev.getComboBox (MidiPortRole::SyncIn).getParentComponent(), &page);
    }
    EXPECT_EQ (dev.getComboBox (MidiPortRole::SyncIn).getParentComponent(), nullptr);
    EXPECT_EQ (dev.getComboBox (MidiPortRole::SyncOut).getParentComponent(), nullptr);
    EXPECT_EQ (dev.getComboBox (MidiPortRole::InstrumentOut).getParentComponent(), nullptr);
}
} // namespace
