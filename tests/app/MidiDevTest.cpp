/*
 * Tests MidiDev, which lists a backend's MIDI devices into one combo box per port role, opens and
 * closes ports as the user chooses or as devices come and go, sends to the chosen outputs, and
 * hands incoming messages to a batch callback once messages are dispatched. Each test clears the
 * saved port choices and routing, fills a shared FakeMidiDevices with device lists, builds MidiDev
 * through create(), and drives it with poll() and choose(). The fake's log, its sent record and
 * its inject method show what reached each device. Alerts and input batches are recorded through
 * MidiDev's callbacks, and TearDown destroys MidiDev before dispatching whatever messages are
 * still pending.
 */
#include "FakeMidiBackend.h"
#include "MessagePump.h"
#include "MidiTestHost.h"

#include "controller/profiles/ControllerProfiles.h"
#include "engine/MidiClockFollower.h"
#include "engine/OutputRouting.h"
#include "engine/Playback.h"
#include "engine/SyncSource.h"
#include "engine/SequenceData.h"
#include "midi/MidiDev.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <thread>

namespace
{
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// The identifier is "id-" followed by the name, so "Synth" gets "id-Synth" and each name has its
// own identifier.
juce::MidiDeviceInfo device (const char* name)
{
    return { name, juce::String ("id-") + name };
}

// One call of the input-batch callback: the raw bytes of each message, and the name of the source
// it came from.
struct Batch
{
    std::vector<Bytes> messages;
    juce::String source;
};

class MidiDevTest : public ::testing::Test
{
protected:
    // midiPortDeviceNames, routing and the other tables are globals that tests write to, so each
    // test starts with no saved choices.
    void SetUp() override { forgetPortChoicesAndRouting(); }

    void TearDown() override
    {
        dev.reset();
        pumpMessages();
    }

    void create()
    {
        // The backend reads the same shared device lists the test edits, so a change made after
        // create() is seen by the next poll.
        dev = std::make_unique<MidiDev> (std::make_unique<FakeMidiBackend> (devices));
        testHost.dev = dev.get();
        // Alerts are recorded instead of shown, so a test can check that none or exactly one was
        // raised.
        dev->showAlert = [this] (const juce::String& title, const juce::String& message)
        {
            alerts.emplace_back (title, message);
        };
        // The bytes are copied so batches can be compared as plain byte vectors. The marks are
        // ignored.
        dev->onInputBatch = [this] (const juce::Array<juce::MidiMessage>& batch, const std::vector<LiveMark>&,
                                    const juce::String& source)
        {
            Batch b { {}, source };
            for (const auto& m : batch)
                b.messages.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
            batches.push_back (b);
        };
    }

    void poll()
    {
        // Dispatching right after the poll lets the combo boxes' change notifications run before
        // the test checks anything, as the send test further on shows by leaving them pending.
        dev->pollDevices();
        pumpMessages();
    }

    void choose (MidiPortRole role, const juce::String& itemText)
    {
        // Fails the test at once if no item in that role's box has that text.
        ASSERT_TRUE (chooseItem (*dev, role, itemText)) << "no item " << itemText;
    }

    std::vector<std::string> itemTexts (MidiPortRole role)
    {
        auto& box = dev->getComboBox (role);
        std::vector<std::string> texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.push_back (box.getItemText (i).toStdString());
        return texts;
    }

    // Empty when the box has no item selected.
    std::string shownText (MidiPortRole role) { return dev->getComboBox (role).getText().toStdString(); }

    std::shared_ptr<FakeMidiDevices> devices = std::make_shared<FakeMidiDevices>();
    MidiTestHost testHost;
    std::unique_ptr<MidiDev> dev;
    std::vector<std::pair<juce::String, juce::String>> alerts;
    std::vector<Batch> batches;
};

TEST_F (MidiDevTest, RestoresSavedDevicesByNameOnTheFirstPollOnly)
{
    devices->inputs = { device ("Other In"), device ("Pad In") };
    devices->outputs = { device ("Pad Out"), device ("Synth") };
    midiPortDeviceNames[static_cast<size_t> (MidiPortRole::ControllerIn)] = "Pad In";
    midiPortDeviceNames[static_cast<size_t> (MidiPortRole::InstrumentOut)] = "Synth";
    midiPortDeviceNames[static_cast<size_t> (MidiPortRole::SyncOut)] = "Gone Clock";
    create();

    // Right after construction nothing is listed and no device has been touched, so restoring
    // waits for the first listing.
    EXPECT_EQ (dev->getComboBox (MidiPortRole::ControllerIn).getNumItems(), 0);
    EXPECT_TRUE (devices->log.empty());

    // The device manager's own timer lists and opens them, about 500 ms after start.
    ASSERT_TRUE (pumpUntil ([&] { return dev->getPortIndex (MidiPortRole::InstrumentOut) == 1; }, 3s));
    EXPECT_EQ (dev->getPortName (MidiPortRole::ControllerIn), "Pad In");
    EXPECT_EQ (dev->getPortIndex (MidiPortRole::ControllerIn), 1);
    EXPECT_EQ (shownText (MidiPortRole::InstrumentOut), "Synth");
    // The input is opened and started before the output is opened. "Gone Clock" has no device, so
    // nothing is logged for it.
    EXPECT_EQ (devices->log, (std::vector<std::string> { "open in Pad In", "start in Pad In", "open out Synth" }));

    // A saved name that no device shows is kept, silently.
    EXPECT_EQ (dev->getPortIndex (MidiPortRole::SyncOut), -1);
    EXPECT_EQ (midiPortDeviceNames[static_cast<size_t> (MidiPortRole::SyncOut)], "Gone Clock");
    EXPECT_TRUE (alerts.empty());

    // Later polls do not restore again: a role disconnected by the user stays
    // so, even while the saved choice names a listed device.
    choose (MidiPortRole::InstrumentOut, MidiDev::disconnectItemText);
    // Disconnecting clears the saved name, as the instrument-disconnect test shows. Writing
    // "Synth" back proves that a later poll ignores even a saved name that matches a listed
    // device.
    midiPortDeviceNames[static_cast<size_t> (MidiPortRole::InstrumentOut)] = "Synth";
    // A new device changes the list, so this poll does rebuild the items, and still the role stays
    // disconnected.
    devices->outputs.add (device ("New"));
    poll();
    EXPECT_EQ (dev->getPortIndex (MidiPortRole::InstrumentOut), -1);
}

TEST_F (MidiDevTest, WithoutAnyDeviceTheComboBoxesStayEmptyAndNothingIsShown)
{
    create();
    // Two polls in a row must still leave every box empty, with not even a Disconnect item.
    poll();
    poll();
    for (int r = 0; r < numMidiPortRoles; ++r)
        EXPECT_TRUE (itemTexts (static_cast<MidiPortRole> (r)).empty()) << midiPortRoleNames[static_cast<size_t> (r)];
    EXPECT_TRUE (alerts.empty());
    // With no instrument output open, the send reports failure.
    EXPECT_FALSE (dev->sendToInstrument (juce::MidiMessage::noteOn (1, 60, 0.5f)));
}

TEST_F (MidiDevTest, ListsEveryDeviceAndDisconnectLast)
{
    devices->outputs = { device ("A"), { "", "id-unnamed" }, device ("B") };
    create();
    poll();
    // An unnamed device keeps its position but shows no item.
    EXPECT_EQ (itemTexts (MidiPortRole::SyncOut), (std::vector<std::string> { "A", "B", "( Disconnect )" }));
    auto& box = dev->getComboBox (MidiPortRole::SyncOut);
    // Item IDs follow device positions plus one: A at position 0 gets 1, the unnamed device at
    // position 1 would get 2 and is skipped, B at position 2 gets 3, and Disconnect takes 4, after
    // the last position.
    EXPECT_EQ (box.getItemId (1), 3);
    EXPECT_EQ (box.getItemId (2), 4);
}

TEST_F (MidiDevTest, UnpluggedInputIsClosedAndReturnsListedButNotReopened)
{
    devices->inputs = { device ("Pad In"), device ("Keys") };
    create();
    poll();
    choose (MidiPortRole::KeyboardIn, "Keys");
    ASSERT_EQ (dev->getPortName (MidiPortRole::KeyboardIn), "Keys");

    devices->inputs = { device ("Pad In") };
    devices->log.clear();
    poll();
    // An input that vanishes is stopped before it is closed.
    EXPECT_EQ (devices->log, (std::vector<std::string> { "stop in Keys", "close in Keys" }));
    EXPECT_EQ (itemTexts (MidiPortRole::KeyboardIn), (std::vector<std::string> { "Pad In", "( Disconnect )" }));
    EXPECT_EQ (shownText (MidiPortRole::KeyboardIn), "");
    EXPECT_EQ (dev->getPortName (MidiPortRole::KeyboardIn), "");
    EXPECT_EQ (dev->getPortIndex (MidiPortRole::KeyboardIn), -1);
    // The saved choice still names it, for the next start-up.
    EXPECT_EQ (midiPortDeviceNames[static_cast<size_t> (MidiPortRole::KeyboardIn)], "Keys");

    devices->inputs = { device ("Pad In"), device ("Keys") };
    devices->log.clear();
    poll();
    EXPECT_EQ (itemTexts (MidiPortRole::KeyboardIn), (std::vector<std::string> { "Pad In", "Keys", "( Disconnect )" }));
    // The returning device is listed again, but nothing is opened, because the log stays empty.
    EXPECT_TRUE (devices->log.empty());
    EXPECT_EQ (dev->getPortName (MidiPortRole::KeyboardIn), "");
}

TEST_F (MidiDevTest, SendsFollowTheirDeviceWhenAnEarlierDeviceVanishes)
{
    devices->outputs = { device ("A"), device ("B"), device ("C") };
    create();
    poll();
    choose (MidiPortRole::InstrumentOut, "B");
    choose (MidiPortRole::SyncOut, "C");

    // A vanishes, so B moves from position 1 to 0 and C from 2 to 1.
    devices->outputs = { device ("B"), device ("C") };
    dev->pollDevices(); // no message dispatch: the combo box notifications are still pending
    // The sends follow the devices rather than the old positions, even though the boxes have not
    // yet handled the change. The velocity 0.5 becomes 64 on the wire.
    EXPECT_TRUE (dev->sendToInstrument (juce::MidiMessage::noteOn (1, 60, 0.5f)));
    dev->sendClock (juce::MidiMessage::midiClock());

    EXPECT_EQ (devices->bytesSentTo ("B"), (std::vector<Bytes> { { 0x90, 60, 64 } }));
    EXPECT_EQ (devices->bytesSentTo ("C"), (std::vector<Bytes> { { 0xF8 } }));

    pumpMessages();
    EXPECT_EQ (shownText (MidiPortRole::InstrumentOut), "B");
    // Once notifications are dispatched, the boxes show the new positions.
    EXPECT_EQ (dev->getPortIndex (MidiPortRole::InstrumentOut), 0);
    EXPECT_EQ (dev->getPortIndex (MidiPortRole::SyncOut), 1);
}

TEST_F (MidiDevTest, OpeningTheInstrumentOutputResendsEachTracksVolumeAndProgram)
{
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        // Every track is routed to the MIDI output on its own channel, with volume 100 + t and
        // program 10 + t. Track 3 is then moved to channel 9 with its own values.
        routing[t].store (destinationMidiOut);
        trackChannel[t] = t;
        channelVolume[t] = static_cast<std::uint8_t> (100 + t);
        channelProgram[t] = static_cast<std::uint8_t> (10 + t);
    }
    trackChannel[3] = 9;
    channelVolume[9] = 77;
    channelProgram[9] = 5;

    devices->outputs = { device ("Synth") };
    create();
    poll();
    choose (MidiPortRole::InstrumentOut, "Synth");

    // Opening the output sends, for each track's channel, a volume controller (CC 7) followed by a
    // program change. Track 3's pair goes out on channel 9 as 0xB9 7 77 and 0xC9 5.
    EXPECT_EQ (devices->bytesSentTo ("Synth"),
               (std::vector<Bytes> { { 0xB0, 7, 100 }, { 0xC0, 10 }, { 0xB1, 7, 101 }, { 0xC1, 11 },
                                     { 0xB2, 7, 102 }, { 0xC2, 12 }, { 0xB9, 7, 77 }, { 0xC9, 5 } }));
    EXPECT_TRUE (testHost.testSound.empty());
    // The values sent for channel 9 are also recorded in sentVolume and sentProgram.
    EXPECT_EQ (sentVolume[9], 77);
    EXPECT_EQ (sentProgram[9], 5);
    EXPECT_EQ (midiPortDeviceNames[static_cast<size_t> (MidiPortRole::InstrumentOut)], "Synth");
}

TEST_F (MidiDevTest, DisconnectingTheInstrumentSilencesEverythingThenCloses)
{
    devices->outputs = { device ("Synth") };
    create();
    poll();
    choose (MidiPortRole::InstrumentOut, "Synth");
    devices->log.clear();
    devices->sent.clear();

    choose (MidiPortRole::InstrumentOut, MidiDev::disconnectItemText);

    // All-notes-off is requested for each of sources 0 to 3 and for the test sound. The requests
    // are sorted because their order is not part of the check.
    std::vector<int> expectedRequests { 0, 1, 2, 3, testSoundSource };
    std::sort (testHost.allNotesOffRequests.begin(), testHost.allNotesOffRequests.end());
    EXPECT_EQ (testHost.allNotesOffRequests, expectedRequests);

    std::vector<Bytes> silence;
    // For every one of the 16 channels, the device must get CC 120 and then CC 123, both with
    // value 0.
    for (std::uint8_t ch = 0; ch < 16; ++ch)
    {
        silence.push_back ({ static_cast<std::uint8_t> (0xB0 | ch), 120, 0 });
        silence.push_back ({ static_cast<std::uint8_t> (0xB0 | ch), 123, 0 });
    }
    EXPECT_EQ (devices->bytesSentTo ("Synth"), silence);
    // 16 channels × 2 sends make 32 log entries, and the close makes 33, coming last.
    ASSERT_EQ (devices->log.size(), 33u);
    EXPECT_EQ (devices->log.back(), "close out Synth");

    EXPECT_EQ (shownText (MidiPortRole::InstrumentOut), "");
    EXPECT_EQ (dev->getPortIndex (MidiPortRole::InstrumentOut), -1);
    // A disconnect by the user also clears the saved choice, unlike a device that vanishes.
    EXPECT_EQ (midiPortDeviceNames[static_cast<size_t> (MidiPortRole::InstrumentOut)], "");
    EXPECT_FALSE (dev->sendToInstrument (juce::MidiMessage::noteOn (1, 60, 0.5f)));
}

TEST_F (MidiDevTest, SwitchingTheControllerOutputClosesTheOldDeviceWithoutSilencing)
{
    controllerType = LaunchpadMk1;
    // Builds the Launchpad Mk1 tables that sendToController and decodeControllerMessage rely on.
    buildPadTables();
    buildColourCodes();
    devices->outputs = { device ("Pad Out"), device ("Pad Out 2") };
    create();
    poll();
    choose (MidiPortRole::ControllerOut, "Pad Out");
    choose (MidiPortRole::ControllerOut, "Pad Out 2");
    std::vector<std::string> openAndClose;
    // Keeps only the entries that do not start with "send", leaving the opens and closes in order.
    std::copy_if (devices->log.begin(), devices->log.end(), std::back_inserter (openAndClose),
                  [] (const std::string& entry) { return entry.rfind ("send", 0) != 0; });
    EXPECT_EQ (openAndClose, (std::vector<std::string> { "open out Pad Out", "close out Pad Out", "open out Pad Out 2" }));
    // Switching the controller output requests no all-notes-off.
    EXPECT_TRUE (testHost.allNotesOffRequests.empty());

    // The newly opened output gets the set-up messages, then every pad once.
    dev->sendToController (juce::MidiMessage::noteOn (1, 11, static_cast<juce::uint8> (60)));
    const auto sent = devices->bytesSentTo ("Pad Out 2");
    // 2 set-up messages, 80 pad messages and the test's own note make 83.
    ASSERT_EQ (sent.size(), 2u + 80u + 1u);
    EXPECT_EQ (sent[0], (Bytes { 0xB0, 0x00, 0x00 }));
    EXPECT_EQ (sent[1], (Bytes { 0xB0, 0x00, 0x01 }));
    std::vector<int> padsLit;
    for (std::size_t i = 2; i < 82; ++i)
    {
        DecodedPad decoded {};
        // Each of the 80 pad messages must decode to a pad. After sorting, adjacent_find finding
        // no equal neighbours proves that no pad is lit twice.
        ASSERT_TRUE (decodeControllerMessage (sent[i][0], sent[i][1], 127, decoded)) << i;
        padsLit.push_back (decoded.pad);
    }
    std::sort (padsLit.begin(), padsLit.end());
    EXPECT_TRUE (std::adjacent_find (padsLit.begin(), padsLit.end()) == padsLit.end());
    EXPECT_EQ (sent.back(), (Bytes { 0x90, 11, 60 }));
}

TEST_F (MidiDevTest, SameDeviceForInstrumentAndSyncFailsSilentlyAndClockFallsBack)
{
    devices->outputs = { device ("Synth"), device ("Clock Box") };
    create();
    poll();
    choose (MidiPortRole::InstrumentOut, "Synth");
    // Sync cannot open the device the instrument already holds. This fails with no alert, leaves
    // the role empty and clears its saved name.
    choose (MidiPortRole::SyncOut, "Synth");

    EXPECT_TRUE (alerts.empty());
    EXPECT_EQ (dev->getPortIndex (MidiPortRole::SyncOut), -1);
    EXPECT_EQ (shownText (MidiPortRole::SyncOut), "");
    EXPECT_EQ (midiPortDeviceNames[static_cast<size_t> (MidiPortRole::SyncOut)], "");
    EXPECT_EQ (dev->getPortName (MidiPortRole::InstrumentOut), "Synth");

    dev->sendClock (juce::MidiMessage::midiClock());
    // With no sync output open, the clock goes to the instrument output instead.
    EXPECT_EQ (devices->bytesSentTo ("Synth"), (std::vector<Bytes> { { 0xF8 } }));

    // With a sync device of its own, clock goes there only.
    choose (MidiPortRole::SyncOut, "Clock Box");
    dev->sendClock (juce::MidiMessage::midiClock());
    EXPECT_EQ (devices->bytesSentTo ("Clock Box"), (std::vector<Bytes> { { 0xF8 } }));
    // Synth still holds only the earlier clock.
    EXPECT_EQ (devices->bytesSentTo ("Synth").size(), 1u);
}

TEST_F (MidiDevTest, RefusedOpenShowsAnErrorAndLeavesTheRoleEmpty)
{
    struct Case
    {
        MidiPortRole role;
        const char* device;
        const char* message;
    };
    const Case cases[] {
        { MidiPortRole::ControllerIn, "Pad In", "MIDI input device open error.\n  Pad In" },
        { MidiPortRole::ControllerOut, "Pad Out", "MIDI output device open error.\n  Pad Out" },
    };

    devices->inputs = { device ("Pad In") };
    devices->outputs = { device ("Pad Out") };
    // The fake refuses to open these devices.
    devices->refusing = { "Pad In", "Pad Out" };
    create();
    poll();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.device);
        alerts.clear();
        // A saved name is planted so the test can see that the failed open clears it to "".
        midiPortDeviceNames[static_cast<size_t> (c.role)] = "Earlier";
        choose (c.role, c.device);
        ASSERT_EQ (alerts.size(), 1u);
        EXPECT_EQ (alerts[0].first, "Error");
        // The message is the direction's "device open error." line, then the device name indented
        // by two spaces.
        EXPECT_EQ (alerts[0].second, c.message);
        EXPECT_EQ (dev->getPortIndex (c.role), -1);
        EXPECT_EQ (shownText (c.role), "");
        EXPECT_EQ (midiPortDeviceNames[static_cast<size_t> (c.role)], "");
    }
}

// A port that no longer reaches its listed device is opened anew on the
// poll (the device came back under the same name). When that fails, the
// device is going away or not ready yet: the role loses it quietly, as when
// it vanishes, with no alert for an open the user did not ask for, and the
// saved choice stays for the next run.
TEST_F (MidiDevTest, APollThatCannotReopenAnUnreachedDeviceLeavesTheRoleQuietly)
{
    devices->inputs = { device ("Pad In") };
    devices->outputs = { device ("Clock") };
    create();
    poll();
    choose (MidiPortRole::ControllerIn, "Pad In");
    choose (MidiPortRole::SyncOut, "Clock");

    // The ports no longer reach their devices, so this poll must reopen them: the input is
    // stopped, closed, opened and started, and the output is closed and opened.
    devices->unreached = { "Pad In", "Clock" };
    devices->log.clear();
    poll();
    EXPECT_EQ (devices->log, (std::vector<std::string> { "stop in Pad In", "close in Pad In", "open in Pad In",
                                                          "start in Pad In", "close out Clock", "open out Clock" }));
    EXPECT_EQ (dev->getPortIndex (MidiPortRole::ControllerIn), 0);
    // After reopening, both roles keep their positions.
    EXPECT_EQ (dev->getPortIndex (MidiPortRole::SyncOut), 0);

    devices->refusing = { "Pad In", "Clock" };
    // This time reopening is refused, so both roles lose their devices without any alert.
    poll();
    EXPECT_TRUE (alerts.empty());
    for (auto role : { MidiPortRole::ControllerIn, MidiPortRole::SyncOut })
    {
        EXPECT_EQ (dev->getPortIndex (role), -1);
        EXPECT_EQ (shownText (role), "");
    }
    // Only SyncOut's saved choice is checked here; it still names "Clock".
    EXPECT_EQ (midiPortDeviceNames[static_cast<size_t> (MidiPortRole::SyncOut)], "Clock");
}

TEST_F (MidiDevTest, MessagesQueuedBeforeOneDrainFormOneBatchPerRunOfOneSource)
{
    devices->inputs = { device ("Pad In"), device ("Keys") };
    create();
    poll();
    choose (MidiPortRole::ControllerIn, "Pad In");
    choose (MidiPortRole::KeyboardIn, "Keys");

    ASSERT_TRUE (devices->inject ("Pad In", juce::MidiMessage::noteOn (1, 11, static_cast<juce::uint8> (127))));
    // A message injected from another thread joins the same queue as those from this thread.
    std::thread other ([&] { devices->inject ("Pad In", juce::MidiMessage::midiClock()); });
    other.join();
    ASSERT_TRUE (devices->inject ("Keys", juce::MidiMessage::noteOn (2, 60, static_cast<juce::uint8> (90))));
    ASSERT_TRUE (devices->inject ("Keys", juce::MidiMessage::noteOff (2, 60)));
    ASSERT_TRUE (devices->inject ("Pad In", juce::MidiMessage::noteOn (1, 11, static_cast<juce::uint8> (0))));
    // Nothing is delivered until messages are dispatched.
    EXPECT_TRUE (batches.empty());

    pumpMessages();
    // The five messages come in the order Pad, Pad, Keys, Keys, Pad, which groups into three runs
    // by source and so three batches.
    ASSERT_EQ (batches.size(), 3u);
    EXPECT_EQ (batches[0].source, "Pad In");
    EXPECT_EQ (batches[0].messages, (std::vector<Bytes> { { 0x90, 11, 127 }, { 0xF8 } }));
    EXPECT_EQ (batches[1].source, "Keys");
    EXPECT_EQ (batches[1].messages, (std::vector<Bytes> { { 0x91, 60, 90 }, { 0x81, 60, 0 } }));
    EXPECT_EQ (batches[2].source, "Pad In");
    EXPECT_EQ (batches[2].messages, (std::vector<Bytes> { { 0x90, 11, 0 } }));

    // The first dispatch drained the queue, so a second one delivers nothing new.
    pumpMessages();
    EXPECT_EQ (batches.size(), 3u);
}

TEST_F (MidiDevTest, ClockAndTransportFromTheSyncInputGoToTheFollowerAndNowhereElse)
{
    devices->inputs = { device ("Pad In"), device ("Drum Clock") };
    create();
    poll();
    choose (MidiPortRole::ControllerIn, "Pad In");
    choose (MidiPortRole::SyncIn, "Drum Clock");
    // Makes the sync input's MIDI clock the source that the follower obeys.
    setSyncSource (syncMidiClock);

    auto at = [] (juce::MidiMessage m, double time) { m.setTimeStamp (time); return m; };
    // One tick at 100 BPM and 24 ticks per quarter note lasts 60 / (24 × 100) = 0.025 s.
    const double period = 60.0 / (24 * 100.0);
    ASSERT_TRUE (devices->inject ("Drum Clock", at (juce::MidiMessage::midiStart(), 10.0)));
    // 48 ticks, two beats, each stamped 0.025 s after the one before.
    for (int k = 0; k < 48; ++k)
        ASSERT_TRUE (devices->inject ("Drum Clock", at (juce::MidiMessage::midiClock(), 10.01 + k * period)));
    ASSERT_TRUE (devices->inject ("Drum Clock", juce::MidiMessage::noteOn (1, 40, static_cast<juce::uint8> (100))));
    ASSERT_TRUE (devices->inject ("Pad In", juce::MidiMessage::midiClock()));

    const double last = 10.01 + 47 * period;
    // Playback is already running before any message is dispatched, so the follower acts as the
    // message is injected.
    EXPECT_EQ (playing.load(), 1) << "Start and the first clock started playback";
    // The tempo comes from the messages' timestamps, 0.025 s apart, which gives 100 BPM.
    EXPECT_NEAR (midiClockFollowerState (last).bpm, 100.0, 1.0e-6) << "timed by the stamps the messages were heard at";
    ASSERT_TRUE (devices->inject ("Drum Clock", at (juce::MidiMessage::midiStop(), last + 0.01)));
    EXPECT_EQ (playing.load(), 0);

    pumpMessages();
    // Start, clock and stop were all taken by the follower. Only the note from Drum Clock and the
    // clock from Pad In are queued.
    ASSERT_EQ (batches.size(), 2u) << "only what the follower does not take is queued";
    EXPECT_EQ (batches[0].messages, (std::vector<Bytes> { { 0x90, 40, 100 } }));
    EXPECT_EQ (batches[1].source, "Pad In");

    choose (MidiPortRole::SyncIn, MidiDev::disconnectItemText);
    // Drum Clock is now open as a keyboard input instead, and its transport messages must not be
    // followed.
    choose (MidiPortRole::KeyboardIn, "Drum Clock");
    ASSERT_TRUE (devices->inject ("Drum Clock", at (juce::MidiMessage::midiStart(), 12.0)));
    ASSERT_TRUE (devices->inject ("Drum Clock", at (juce::MidiMessage::midiClock(), 12.01)));
    EXPECT_EQ (playing.load(), 0) << "a clock on another input is not followed";
    // The sync source is a global, so it is put back for later tests.
    setSyncSource (syncInternal);
}

TEST_F (MidiDevTest, AnInputOpenForOneRoleCannotBeOpenedForTheOther)
{
    devices->inputs = { device ("Pad In") };
    create();
    poll();
    choose (MidiPortRole::ControllerIn, "Pad In");
    // The device already held by ControllerIn cannot be opened for KeyboardIn. This fails with no
    // alert, and only one open appears in the log.
    choose (MidiPortRole::KeyboardIn, "Pad In");
    EXPECT_TRUE (alerts.empty());
    EXPECT_EQ (dev->getPortIndex (MidiPortRole::KeyboardIn), -1);
    EXPECT_EQ (dev->getPortName (MidiPortRole::ControllerIn), "Pad In");
    EXPECT_EQ (devices->log, (std::vector<std::string> { "open in Pad In", "start in Pad In" }));
}

TEST_F (MidiDevTest, ChoosingTheOpenDeviceAgainNeitherClosesNorReopens)
{
    devices->outputs = { device ("Synth") };
    create();
    poll();
    choose (MidiPortRole::InstrumentOut, "Synth");
    devices->log.clear();
    testHost.allNotesOffRequests.clear();

    // The combo box reports the same choice again.
    dev->getComboBox (MidiPortRole::InstrumentOut).onChange();
    pumpMessages();

    // Nothing is closed, reopened or silenced, and the output still sends.
    EXPECT_TRUE (devices->log.empty());
    EXPECT_TRUE (testHost.allNotesOffRequests.empty());
    EXPECT_EQ (dev->getPortIndex (MidiPortRole::InstrumentOut), 0);
    EXPECT_TRUE (dev->sendToInstrument (juce::MidiMessage::noteOn (1, 60, 0.5f)));
}

TEST_F (MidiDevTest, SendToPortRefusesIndicesWithoutAnOpenOutput)
{
    devices->outputs = { device ("Open"), device ("Closed") };
    create();
    poll();
    choose (MidiPortRole::InstrumentOut, "Open");
    const auto note = juce::MidiMessage::noteOn (1, 60, 0.5f);
    // Position 1 is listed but not open, while -1, 2 and 1000 name no listed device. Each of these
    // sends is refused.
    for (int index : { -1, 1, 2, 1000 })
        EXPECT_FALSE (dev->sendToPort (index, note)) << index;
    EXPECT_TRUE (dev->sendToPort (0, note));
    // Only the send to position 0 reached a device.
    EXPECT_EQ (devices->sent.size(), 1u);
}

TEST_F (MidiDevTest, SendsFromAnotherThreadSurviveDevicesComingAndGoing)
{
    devices->outputs = { device ("A"), device ("Synth") };
    create();
    poll();
    choose (MidiPortRole::InstrumentOut, "Synth");

    std::atomic<bool> running { true };
    // This thread sends to the instrument nonstop while the main thread's polls change the device
    // list.
    std::thread clock ([&]
    {
        const auto note = juce::MidiMessage::noteOn (1, 60, 0.5f);
        while (running.load())
            dev->sendToInstrument (note);
    });
    for (int i = 0; i < 200; ++i)
    {
        // A appearing and vanishing moves Synth between positions 1 and 0 on every poll.
        devices->outputs = (i % 2 == 0) ? juce::Array<juce::MidiDeviceInfo> { device ("Synth") }
                                        : juce::Array<juce::MidiDeviceInfo> { device ("A"), device ("Synth") };
        poll();
    }
    running.store (false);
    clock.join();

    EXPECT_EQ (dev->getPortName (MidiPortRole::InstrumentOut), "Synth");
    // Every send reached Synth, never A, while the positions were changing.
    for (const auto& s : devices->sent)
        ASSERT_EQ (s.device, "Synth");
}

// The clock's ticks may run in an audio server's cycle only while every open
// output's sends never wait, and the cycle never waits for the senders' lock.
TEST_F (MidiDevTest, WorkFromACycleRunsOnlyWhereNoSendWaits)
{
    devices->outputs = { device ("Jack synth"), device ("Jack pads"), device ("Card") };
    // Sends to these two devices never wait. Sends to "Card" may.
    devices->neverWaiting = { "Jack synth", "Jack pads" };
    create();
    poll();
    int runs = 0;
    const auto tryWork = [&] { return dev->runWhereSendsNeverWait ([&] { ++runs; }); };

    // With no output open, nothing can wait, so the work runs.
    EXPECT_EQ (tryWork(), MidiDev::CycleSends::ran) << "no output open";
    choose (MidiPortRole::InstrumentOut, "Jack synth");
    choose (MidiPortRole::ControllerOut, "Jack pads");
    EXPECT_EQ (tryWork(), MidiDev::CycleSends::ran);
    choose (MidiPortRole::SyncOut, "Card");
    // Card's sends may wait, so the work is refused and not run.
    EXPECT_EQ (tryWork(), MidiDev::CycleSends::mayWait);
    choose (MidiPortRole::SyncOut, MidiDev::disconnectItemText);
    EXPECT_EQ (tryWork(), MidiDev::CycleSends::ran);
    // A device that vanishes takes its open output with it.
    choose (MidiPortRole::SyncOut, "Card");
    devices->outputs = { device ("Jack synth"), device ("Jack pads") };
    poll();
    // Card vanished with this poll, taking its open output with it, so the work runs again.
    EXPECT_EQ (tryWork(), MidiDev::CycleSends::ran);
    // The work ran four times: with no output, with both JACK outputs open, after the disconnect,
    // and after Card vanished.
    EXPECT_EQ (runs, 4);

    // A sender on another thread holds the lock: the cycle does not wait.
    std::atomic<bool> inside { false }, release { false };
    // This thread holds the senders' lock inside its own work until it is released.
    std::thread sender ([&]
    {
        dev->runWhereSendsNeverWait ([&]
        {
            inside.store (true);
            while (! release.load())
                std::this_thread::yield();
        });
    });
    while (! inside.load())
        std::this_thread::yield();
    // The cycle reports busy instead of waiting for the lock.
    EXPECT_EQ (tryWork(), MidiDev::CycleSends::busy);
    release.store (true);
    sender.join();
    // The sender's work does not count, and the busy attempt did not run, so the count stays at 4.
    EXPECT_EQ (runs, 4);
}
} // namespace
