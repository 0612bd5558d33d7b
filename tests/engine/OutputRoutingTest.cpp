/*
 * Tests how a track's message reaches an output: each test sets `routing` entries and sequence
 * data, calls the engine's send functions, and checks what the RecordingHost captured by port,
 * plug-in slot and bytes. SetUp puts every track on destinationNone and clears the sequence data
 * and the recorder, so a test hears only the tracks it routes itself. The cases cover the fallback
 * to the test sound, dropped messages, channel stamping, plug-in pending words, channel settings
 * sent only on change, panic and rerouting.
 */
#include "RecordingHost.h"

#include "engine/OutputRouting.h"
#include "engine/SequenceData.h"

#include <gtest/gtest.h>

namespace
{
using Port = RecordingHost::Port;
using Bytes = std::vector<std::vector<std::uint8_t>>;

class OutputRoutingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every track starts unrouted, so a message from a track the test did not route is
        // expected to be dropped.
        for (auto& r : routing)
            r = destinationNone;
        clearSequenceData();
        recorder.clear();
    }

    RecordingHost recorder;
};

TEST_F (OutputRoutingTest, EachDestinationAndItsFallback)
{
    // A slot of -1 means the case does not check the plug-in slot. instrumentOpen and slotLoaded
    // set the recorder's state before the note is sent.
    struct Case { const char* name; int destination; bool instrumentOpen; bool slotLoaded; Port expected; int slot; };
    const Case cases[] {
        { "test sound", destinationTestSound, true, true, Port::TestSound, -1 },
        { "MIDI out", destinationMidiOut, true, false, Port::Instrument, -1 },
        { "MIDI out without a device falls back to the test sound", destinationMidiOut, false, false, Port::TestSound, -1 },
        { "plug-in 3 loaded", destinationPlugin1 + 2, false, true, Port::Plugin, 2 },
        { "plug-in 3 empty falls back to the test sound", destinationPlugin1 + 2, true, false, Port::TestSound, -1 },
    };
    for (const auto& c : cases)
    {
        recorder.clear();
        recorder.instrumentOpen = c.instrumentOpen;
        // Only slot 2 is toggled, because that is the slot destinationPlugin1 + 2 addresses in the
        // plug-in cases.
        recorder.pluginLoaded[2] = c.slotLoaded;
        routing[1] = c.destination;
        startNote (60, 100, 1);
        ASSERT_EQ (recorder.sent.size(), 1u) << c.name;
        EXPECT_EQ (recorder.sent[0].port, c.expected) << c.name;
        if (c.slot >= 0)
            EXPECT_EQ (recorder.sent[0].slot, c.slot) << c.name;
        EXPECT_EQ (recorder.sent[0].bytes, (std::vector<std::uint8_t> { 0x91, 60, 100 })) << c.name;
    }
}

TEST_F (OutputRoutingTest, UnroutedAndInvalidMessagesAreDropped)
{
    // Five attempts, each expected to send nothing: no destination, destination 9 (which is not
    // one), a note of none through startNote, a note-on with note none through sendToTrack, and
    // track 4.
    routing[0] = destinationNone;
    startNote (60, 100, 0);
    routing[0] = 9;
    startNote (60, 100, 0);
    routing[0] = destinationTestSound;
    startNote (none, 100, 0);
    sendToTrack (0, 0, 0x90, none, 100);
    sendToTrack (4, 0, 0x90, 60, 100);
    EXPECT_TRUE (recorder.sent.empty());
}

TEST_F (OutputRoutingTest, ChannelIsStampedOnChannelMessagesOnlyAndProgramChangeHasTwoBytes)
{
    routing[2] = destinationTestSound;
    sendToTrack (2, 0x1B, 0x95, 64, 0);   // channel 0x1B & 0x0F = 11
    sendToTrack (2, 3, 0xC7, 42, 99);     // program change: two bytes
    sendToTrack (2, 3, 0xF8, 0, 0);       // system message: status kept
    startNote (67, 0, 2);                 // a note-off is a note-on with velocity 0
    const Bytes expected { { 0x9B, 64, 0 }, { 0xC3, 42 }, { 0xF8, 0, 0 }, { 0x92, 67, 0 } };
    EXPECT_EQ (recorder.bytesOn (Port::TestSound), expected);
}

TEST_F (OutputRoutingTest, PluginVolumeAndProgramBecomePendingWords)
{
    recorder.pluginLoaded[1] = true;
    routing[0] = destinationPlugin1 + 1;
    trackChannel[0] = 9;
    ASSERT_TRUE (setVolume (0, 77));
    ASSERT_TRUE (setProgramChange (0, 5));
    // Volume and program for a plug-in produce no bytes on its port. They are left as pending
    // words for slot 1.
    EXPECT_TRUE (recorder.bytesOn (Port::Plugin).empty());
    // A pending word is (channel + 16) * 256 + value. Channel 9 and volume 77 give 25 * 256 + 77 =
    // 6477, and program 5 gives 0x1905.
    EXPECT_EQ (recorder.pendingVolume[1], (9u + 16u) * 256u + 77u);
    EXPECT_EQ (recorder.pendingProgram[1], (9u + 16u) * 256u + 5u);
    EXPECT_EQ (pendingValueWord (9, 5), 0x1905u);

    sendToTrack (0, 9, 0xB0, 1, 64); // another controller goes into the queue
    EXPECT_EQ (recorder.bytesOn (Port::Plugin, 1), (Bytes { { 0xB9, 1, 64 } }));
}

TEST_F (OutputRoutingTest, ChannelSettingsAreSentOnlyWhenChangedOrForced)
{
    routing[3] = destinationTestSound;
    // An unforced call with nothing changed is expected to send nothing.
    sendChannelSettings (3, false);
    EXPECT_TRUE (recorder.sent.empty());

    channelVolume[3] = 50;
    sendChannelSettings (3, false);
    EXPECT_EQ (recorder.bytesOn (Port::TestSound), (Bytes { { 0xB3, 7, 50 } }));
    // The sent value is stored, so the next unforced call can tell whether the volume changed.
    EXPECT_EQ (sentVolume[3], 50);

    recorder.clear();
    // Forcing sends the volume and the program change, here program 0, even though nothing
    // changed.
    sendChannelSettings (3, true);
    EXPECT_EQ (recorder.bytesOn (Port::TestSound), (Bytes { { 0xB3, 7, 50 }, { 0xC3, 0 } }));
}

TEST_F (OutputRoutingTest, PanicStopsEverySourceAndSilencesTheInstrumentOutput)
{
    recorder.instrumentOpen = true;
    panic();
    EXPECT_EQ (recorder.allNotesOffRequests, (std::vector<int> { 0, 1, 2, 3, testSoundSource }));
    EXPECT_EQ (recorder.silenceCount, 1);
    const auto sent = recorder.bytesOn (Port::Instrument);
    // 32 messages: for each of the 16 channels, controller 120 then controller 123, from 0xB0 up
    // to 0xBF.
    ASSERT_EQ (sent.size(), 32u);
    EXPECT_EQ (sent[0], (std::vector<std::uint8_t> { 0xB0, 120, 0 }));
    EXPECT_EQ (sent[1], (std::vector<std::uint8_t> { 0xB0, 123, 0 }));
    EXPECT_EQ (sent[31], (std::vector<std::uint8_t> { 0xBF, 123, 0 }));
}

TEST_F (OutputRoutingTest, ChangingRoutingSilencesTheOldDestinationThenSendsChannelSettings)
{
    recorder.instrumentOpen = true;
    routing[0] = destinationMidiOut;
    // The volume is already marked as sent, so any settings that follow the change can only come
    // from the rerouting itself.
    sentVolume[0] = channelVolume[0];
    changeRouting (0, destinationTestSound);

    EXPECT_EQ (routing[0].load(), destinationTestSound);
    EXPECT_EQ (recorder.silenceCount, 1);
    EXPECT_EQ (recorder.bytesOn (Port::Instrument).size(), 32u);
    EXPECT_EQ (recorder.bytesOn (Port::TestSound), (Bytes { { 0xB0, 7, 100 }, { 0xC0, 0 } }));
    ASSERT_FALSE (recorder.sent.empty());
    EXPECT_EQ (recorder.sent.back().port, Port::TestSound); // silence first, then the settings

    recorder.clear();
    // Leaving the test sound for a plug-in asks only the test sound source to stop its notes.
    changeRouting (0, destinationPlugin1 + 3);
    EXPECT_EQ (recorder.allNotesOffRequests, (std::vector<int> { testSoundSource }));

    recorder.clear();
    changeRouting (0, 7); // not a destination: refused
    EXPECT_EQ (routing[0].load(), destinationPlugin1 + 3);
    // A refused change leaves the routing alone and requests no note stops.
    EXPECT_TRUE (recorder.allNotesOffRequests.empty());
}
} // namespace
