#include "MessagePump.h"
#include "MidiTestHost.h"

#if VELKA_HAS_JACK

#include "ChildProcess.h"
#include "PrivateJackServer.h"
#include "TestJackClient.h"

#include "engine/OutputRouting.h"
#include "engine/SequenceData.h"
#include "engine/SyncSource.h"
#include "midi/JackMidiBackend.h"
#include "midi/JackSession.h"
#include "midi/MidiDev.h"
#include "midi/Timeline.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <fstream>
#include <sstream>

namespace
{
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Debian's jack_midi_dump as a peer, printing what it receives into a file.
class MidiDumpPeer
{
public:
    explicit MidiDumpPeer (std::string outputFile)
        : file (std::move (outputFile)), pid (startChildProcess ({ "stdbuf", "-oL", "jack_midi_dump" }, file))
    {
    }

    ~MidiDumpPeer()
    {
        stopChildProcess (pid);
        std::remove (file.c_str());
    }

    // The bytes of each message printed so far, one message per line.
    std::vector<Bytes> received() const
    {
        std::vector<Bytes> messages;
        std::ifstream in (file);
        std::string line;
        while (std::getline (in, line))
        {
            // "<frame>: 90 3c 64 note on ...": the two-digit hex words after the colon.
            const auto colon = line.find (':');
            if (colon == std::string::npos)
                continue;
            Bytes bytes;
            std::istringstream words (line.substr (colon + 1));
            std::string word;
            while (words >> word && word.size() == 2 && std::isxdigit (word[0]) && std::isxdigit (word[1]))
                bytes.push_back (static_cast<std::uint8_t> (std::stoul (word, nullptr, 16)));
            if (! bytes.empty())
                messages.push_back (bytes);
        }
        return messages;
    }

    // True once its port accepts a connection (a client's ports are listed
    // before the client is active).
    bool waitUntilConnectable() const
    {
        if (pid <= 0)
            return false;
        jack_status_t status {};
        auto* probe = jack_client_open ("dump-probe", JackNoStartServer, &status);
        if (probe == nullptr)
            return false;
        auto* port = jack_port_register (probe, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_activate (probe);
        bool connected = false;
        for (int attempt = 0; attempt < 250 && ! connected; ++attempt)
        {
            connected = jack_connect (probe, jack_port_name (port), "midi-monitor:input") == 0;
            if (! connected)
                std::this_thread::sleep_for (20ms);
        }
        jack_client_close (probe);
        return connected;
    }

private:
    std::string file;
    pid_t pid = -1;
};

// A JACK client of the test with one MIDI output port, "test-pad:out",
// that plays a fixed list of notes, a few per cycle.
class NoteSender
{
public:
    bool isOpen() const { return jack.isOpen(); }
    void play (int count) { toSend.store (count); }

    static Bytes note (int i) { return { static_cast<std::uint8_t> (i % 2 == 0 ? 0x90 : 0x80), static_cast<std::uint8_t> (36 + i / 2), 100 }; }

private:
    static void process (void* owner, void* buffer, jack_nframes_t, jack_nframes_t)
    {
        auto& self = *static_cast<NoteSender*> (owner);
        jack_midi_clear_buffer (buffer);
        for (int k = 0; k < 5 && self.sent < self.toSend.load(); ++k, ++self.sent)
        {
            const auto bytes = note (self.sent);
            jack_midi_event_write (buffer, static_cast<jack_nframes_t> (k * 10), bytes.data(), bytes.size());
        }
    }

    std::atomic<int> toSend { 0 };
    int sent = 0;
    TestJackClient jack { "test-pad", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, process, this };
};

// A JACK client of the test with one MIDI input port, "frame-recorder:in",
// that keeps the absolute frame of every event that arrives.
class FrameRecorder
{
public:
    bool isOpen() const { return jack.isOpen(); }

    std::vector<jack_nframes_t> frames() const
    {
        return { arrivals.begin(), arrivals.begin() + static_cast<std::ptrdiff_t> (count.load()) };
    }

private:
    static void process (void* owner, void* buffer, jack_nframes_t, jack_nframes_t start)
    {
        auto& self = *static_cast<FrameRecorder*> (owner);
        for (std::uint32_t e = 0; e < jack_midi_get_event_count (buffer); ++e)
        {
            jack_midi_event_t event;
            const auto n = self.count.load();
            if (jack_midi_event_get (&event, buffer, e) == 0 && n < self.arrivals.size())
            {
                self.arrivals[n] = start + event.time;
                self.count.store (n + 1);
            }
        }
    }

    std::array<jack_nframes_t, 64> arrivals {};
    std::atomic<std::size_t> count { 0 };
    TestJackClient jack { "frame-recorder", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, process, this };
};

// A JACK client of the test with one MIDI output port, "stop-sender:out",
// that sends a MIDI Stop at the frame it is given.
class StopSender
{
public:
    bool isOpen() const { return jack.isOpen(); }
    void stopAt (jack_nframes_t frame)
    {
        stopFrame.store (frame);
        armed.store (true);
    }

private:
    static void process (void* owner, void* buffer, jack_nframes_t frames, jack_nframes_t start)
    {
        auto& self = *static_cast<StopSender*> (owner);
        jack_midi_clear_buffer (buffer);
        const auto offset = self.stopFrame.load() - start;
        if (! self.armed.load() || offset >= frames)
            return;
        const std::uint8_t stop = 0xFC;
        jack_midi_event_write (buffer, offset, &stop, 1);
        self.armed.store (false);
    }

    std::atomic<bool> armed { false };
    std::atomic<jack_nframes_t> stopFrame { 0 };
    TestJackClient jack { "stop-sender", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, process, this };
};

// A JACK client of the test with one MIDI input port, "cycle-recorder:in",
// that counts its cycles and keeps each message with the cycle it came in
// and its frame in that cycle.
class CycleRecorder
{
public:
    struct Arrival
    {
        Bytes bytes;
        std::uint32_t cycle;
        jack_nframes_t offset;
    };

    bool isOpen() const { return jack.isOpen(); }
    std::uint32_t cycle() const { return cycles.load(); }

    std::vector<Arrival> arrivals() const
    {
        return { kept.begin(), kept.begin() + static_cast<std::ptrdiff_t> (count.load()) };
    }

private:
    static void process (void* owner, void* buffer, jack_nframes_t, jack_nframes_t)
    {
        auto& self = *static_cast<CycleRecorder*> (owner);
        const auto cycle = self.cycles.load();
        for (std::uint32_t e = 0; e < jack_midi_get_event_count (buffer); ++e)
        {
            jack_midi_event_t event;
            const auto n = self.count.load();
            if (jack_midi_event_get (&event, buffer, e) != 0 || n >= self.kept.size() || event.size > 3)
                continue;
            auto& arrival = self.kept[n];
            arrival.bytes.assign (event.buffer, event.buffer + event.size);
            arrival.cycle = cycle;
            arrival.offset = event.time;
            self.count.store (n + 1);
        }
        self.cycles.store (cycle + 1);
    }

    // Room for every message of a test, made before the client starts: the
    // cycle only assigns to bytes whose capacity is already there.
    std::vector<Arrival> kept = std::vector<Arrival> (256, Arrival { Bytes (3), 0, 0 });
    std::atomic<std::size_t> count { 0 };
    std::atomic<std::uint32_t> cycles { 0 };
    TestJackClient jack { "cycle-recorder", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, process, this };
};

class JackMidiTest : public ::testing::Test
{
protected:
    void SetUp() override { forgetPortChoicesAndRouting(); }

    // The device manager on JACK, as the test host's.
    void openDev()
    {
        dev = std::make_unique<MidiDev> (std::make_unique<JackMidiBackend>());
        testHost.dev = dev.get();
    }

    // Polls until the device is listed for the role, then chooses it.
    bool chooseWhenListed (MidiPortRole role, const juce::String& name)
    {
        auto& box = dev->getComboBox (role);
        const bool listed = pumpUntil ([&]
        {
            dev->pollDevices();
            for (int i = 0; i < box.getNumItems(); ++i)
                if (box.getItemText (i) == name)
                {
                    box.setSelectedId (box.getItemId (i), juce::sendNotificationAsync);
                    return true;
                }
            return false;
        }, 5s);
        pumpMessages();
        return listed && dev->getPortName (role) == name;
    }

    PrivateJackServer server;
    MidiTestHost testHost;
    std::unique_ptr<MidiDev> dev;
};

TEST_F (JackMidiTest, AJackPeerReceivesExactlyWhatWasSentToTheInstrument)
{
    ASSERT_TRUE (server.start());
    MidiDumpPeer dump ("/tmp/velka-midi-dump-" + server.name() + ".txt");
    ASSERT_TRUE (dump.waitUntilConnectable());

    openDev();
    ASSERT_TRUE (chooseWhenListed (MidiPortRole::InstrumentOut, "midi-monitor:input"));

    const std::uint8_t sysex[] { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 };
    const std::vector<std::pair<juce::MidiMessage, double>> sends {
        { juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)), MidiDev::sendNow },
        { juce::MidiMessage::controllerEvent (2, 7, 90), MidiDev::sendNow },
        { juce::MidiMessage::programChange (10, 5), MidiDev::sendNow },
        { juce::MidiMessage (sysex, sizeof sysex), MidiDev::sendNow },
        // Meant for a moment shortly ahead, as the clock thread stamps its ticks.
        { juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (0)), timeline::now() + 0.02 },
        { juce::MidiMessage::midiClock(), timeline::now() + 0.03 },
    };
    std::vector<Bytes> expected;
    for (const auto& [message, time] : sends)
    {
        ASSERT_TRUE (dev->sendToInstrument (message, time));
        expected.emplace_back (message.getRawData(), message.getRawData() + message.getRawDataSize());
    }

    EXPECT_TRUE (pumpUntil ([&] { return dump.received().size() >= expected.size(); }, 5s));
    std::this_thread::sleep_for (100ms); // nothing more may arrive
    EXPECT_EQ (dump.received(), expected);

    // The silence sent just before the port closes still reaches the peer.
    auto& box = dev->getComboBox (MidiPortRole::InstrumentOut);
    box.setSelectedId (box.getItemId (box.getNumItems() - 1), juce::sendNotificationAsync);
    pumpMessages();
    ASSERT_EQ (dev->getPortIndex (MidiPortRole::InstrumentOut), -1);
    for (std::uint8_t ch = 0; ch < 16; ++ch)
    {
        expected.push_back ({ static_cast<std::uint8_t> (0xB0 | ch), 120, 0 });
        expected.push_back ({ static_cast<std::uint8_t> (0xB0 | ch), 123, 0 });
    }
    EXPECT_TRUE (pumpUntil ([&] { return dump.received().size() >= expected.size(); }, 5s));
    std::this_thread::sleep_for (100ms); // nothing more may arrive
    EXPECT_EQ (dump.received(), expected);
    dev.reset();
}

// Messages stamped with evenly spaced times on the timeline land at evenly
// spaced frames, to the frame, however the dummy server's clock runs against
// the computer's (it runs slow by a few hundred parts per million on a busy
// machine, which once bent an interval of 12000 frames by several).
TEST_F (JackMidiTest, StampedMessagesLandAtExactlyEvenlySpacedFrames)
{
    ASSERT_TRUE (server.start());
    FrameRecorder recorder;
    ASSERT_TRUE (recorder.isOpen());

    openDev();
    ASSERT_TRUE (chooseWhenListed (MidiPortRole::InstrumentOut, "frame-recorder:in"));

    constexpr int count = 9;
    constexpr double spacing = 0.25; // 12000 frames
    const double start = timeline::now() + 0.1;
    for (int k = 0; k < count; ++k)
        ASSERT_TRUE (dev->sendToInstrument (juce::MidiMessage::midiClock(), start + k * spacing));

    ASSERT_TRUE (pumpUntil ([&] { return recorder.frames().size() >= count; }, 10s));
    const auto frames = recorder.frames();
    for (std::size_t k = 1; k < frames.size(); ++k)
        EXPECT_EQ (static_cast<std::int32_t> (frames[k] - frames[k - 1]), spacing * PrivateJackServer::sampleRate) << "interval " << k;
    dev.reset();
}

// A withdrawal takes back the matching messages queued before it for its
// moment or later, and nothing else: not what is due earlier, not note-offs
// or other messages, not what is queued after it; a narrow one takes back
// only its channel's and note's note-ons.
TEST_F (JackMidiTest, AWithdrawalTakesBackOnlyTheQueuedMessagesItNames)
{
    ASSERT_TRUE (server.start());
    MidiDumpPeer dump ("/tmp/velka-midi-dump-" + server.name() + ".txt");
    ASSERT_TRUE (dump.waitUntilConnectable());
    openDev();
    ASSERT_TRUE (chooseWhenListed (MidiPortRole::InstrumentOut, "midi-monitor:input"));

    struct Queued
    {
        double at; // seconds after t0
        Bytes bytes;
        bool arrives;
    };
    const std::vector<Queued> before {
        { 0.00, { 0x90, 60, 100 }, true },
        { 0.02, { 0xF8 }, true },
        { 0.03, { 0x90, 62, 100 }, false }, // at the withdrawal's moment
        { 0.05, { 0x90, 62, 0 }, true },    // a note-off
        { 0.06, { 0xF8 }, false },
        { 0.07, { 0xB0, 7, 90 }, true },
        { 0.08, { 0x91, 61, 100 }, false },
    };
    const std::vector<Queued> after {
        { 0.09, { 0x90, 64, 100 }, true },
        { 0.10, { 0x92, 65, 100 }, true },
        { 0.11, { 0x92, 66, 100 }, false },
        { 0.12, { 0x93, 66, 100 }, true },
        { 0.13, { 0xF8 }, true },
    };
    const double t0 = timeline::now() + 0.3;
    auto queue = [&] (const std::vector<Queued>& messages)
    {
        for (const auto& m : messages)
            ASSERT_TRUE (dev->sendToInstrument (juce::MidiMessage (m.bytes.data(), static_cast<int> (m.bytes.size())), t0 + m.at));
    };
    queue (before);
    dev->withdraw (t0 + 0.03, {});
    queue (after);
    MidiWithdrawal oneNote;
    oneNote.clocks = false;
    oneNote.channel = 2;
    oneNote.note = 66;
    dev->withdraw (t0, oneNote);

    std::vector<Bytes> expected;
    for (const auto* list : { &before, &after })
        for (const auto& m : *list)
            if (m.arrives)
                expected.push_back (m.bytes);
    EXPECT_TRUE (pumpUntil ([&] { return dump.received().size() >= expected.size(); }, 5s));
    std::this_thread::sleep_for (300ms); // nothing more may arrive
    EXPECT_EQ (dump.received(), expected);
    dev.reset();
}

// A Stop on the sync input, while the MIDI clock is followed, takes back
// the note-ons queued for its frame or later in the very cycle that hears
// it; with another sync source it takes back nothing.
TEST_F (JackMidiTest, AStopOnTheFollowedClockTakesBackTheNotesQueuedAfterIt)
{
    ASSERT_TRUE (server.start());
    MidiDumpPeer dump ("/tmp/velka-midi-dump-" + server.name() + ".txt");
    ASSERT_TRUE (dump.waitUntilConnectable());
    StopSender master;
    ASSERT_TRUE (master.isOpen());
    openDev();
    ASSERT_TRUE (chooseWhenListed (MidiPortRole::InstrumentOut, "midi-monitor:input"));
    ASSERT_TRUE (chooseWhenListed (MidiPortRole::SyncIn, "stop-sender:out"));
    auto session = JackSession::existing();
    ASSERT_NE (session, nullptr);

    for (const int source : { syncMidiClock, syncInternal })
    {
        SCOPED_TRACE (syncSourceNames[static_cast<std::size_t> (source)]);
        setSyncSource (source);
        dev->pollDevices();
        const auto before = dump.received().size();
        constexpr int count = 10;
        const double t0 = timeline::now() + 0.3;
        for (int k = 0; k < count; ++k)
            ASSERT_TRUE (dev->sendToInstrument (juce::MidiMessage::noteOn (1, 40 + k, static_cast<juce::uint8> (100)), t0 + 0.02 * k));
        // Between the fifth note-on and the sixth.
        master.stopAt (session->dueFrame (t0 + 0.09));
        const std::size_t expected = source == syncMidiClock ? 5 : count;
        EXPECT_TRUE (pumpUntil ([&] { return dump.received().size() >= before + expected; }, 5s));
        std::this_thread::sleep_for (400ms); // nothing more may arrive
        const auto received = dump.received();
        ASSERT_EQ (received.size(), before + expected);
        for (std::size_t k = 0; k < expected; ++k)
            EXPECT_EQ (received[before + k], (Bytes { 0x90, static_cast<std::uint8_t> (40 + k), 100 }));
    }
    setSyncSource (syncInternal);
    dev.reset();
}

TEST_F (JackMidiTest, NotesFromAJackClientArriveInOrderFromTheControllerInput)
{
    ASSERT_TRUE (server.start());
    NoteSender pad;
    ASSERT_TRUE (pad.isOpen());

    openDev();
    std::vector<Bytes> received;
    std::vector<juce::String> sources;
    dev->onInputBatch = [&] (const juce::Array<juce::MidiMessage>& batch, const std::vector<LiveMark>&,
                                  const juce::String& source)
    {
        for (const auto& m : batch)
            received.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
        sources.push_back (source);
    };
    ASSERT_TRUE (chooseWhenListed (MidiPortRole::ControllerIn, "test-pad:out"));

    constexpr int count = 40;
    pad.play (count);
    EXPECT_TRUE (pumpUntil ([&] { return received.size() >= static_cast<size_t> (count); }, 5s));

    std::vector<Bytes> expected;
    for (int i = 0; i < count; ++i)
        expected.push_back (NoteSender::note (i));
    EXPECT_EQ (received, expected);
    ASSERT_FALSE (sources.empty());
    for (const auto& s : sources)
        EXPECT_EQ (s, "test-pad:out");
    dev.reset();
}

TEST_F (JackMidiTest, AServerThatComesAndGoesIsNoticedOnThePoll)
{
    setenv ("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
    openDev();
    std::vector<juce::String> alerts;
    dev->showAlert = [&] (const juce::String&, const juce::String& message) { alerts.push_back (message); };

    dev->pollDevices();
    pumpMessages();
    EXPECT_EQ (dev->getComboBox (MidiPortRole::InstrumentOut).getNumItems(), 0);

    ASSERT_TRUE (server.start());
    MidiDumpPeer dump ("/tmp/velka-midi-dump-" + server.name() + ".txt");
    ASSERT_TRUE (dump.waitUntilConnectable());
    ASSERT_TRUE (chooseWhenListed (MidiPortRole::InstrumentOut, "midi-monitor:input"));
    EXPECT_TRUE (dev->sendToInstrument (juce::MidiMessage::noteOn (1, 61, static_cast<juce::uint8> (1))));
    EXPECT_TRUE (pumpUntil ([&] { return dump.received() == std::vector<Bytes> { { 0x90, 61, 1 } }; }, 5s));

    // The server goes: its devices vanish and the role is left without one.
    server.stop();
    EXPECT_TRUE (pumpUntil ([&]
    {
        dev->pollDevices();
        return dev->getPortIndex (MidiPortRole::InstrumentOut) == -1;
    }, 5s));
    EXPECT_EQ (dev->getComboBox (MidiPortRole::InstrumentOut).getNumItems(), 1);
    EXPECT_FALSE (dev->sendToInstrument (juce::MidiMessage::noteOn (1, 60, 0.5f)));
    EXPECT_EQ (midiPortDeviceNames[static_cast<size_t> (MidiPortRole::InstrumentOut)], "midi-monitor:input");
    EXPECT_TRUE (alerts.empty());
    dev.reset();
    unsetenv ("JACK_DEFAULT_SERVER");
}

// Listings are kept between changes of the graph: a port that comes, is
// renamed or goes must still show in the next listing after the server told.
TEST_F (JackMidiTest, ListingsFollowPortsThatComeAreRenamedAndGo)
{
    ASSERT_TRUE (server.start());
    setenv ("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
    JackMidiBackend backend;
    auto listedInputs = [&]
    {
        std::vector<juce::String> names;
        for (const auto& device : backend.getAvailableDevices (MidiDirection::input))
            names.push_back (device.name);
        return names;
    };
    const auto before = listedInputs();
    EXPECT_EQ (listedInputs(), before);

    jack_status_t status {};
    auto* peer = jack_client_open ("late-peer", JackNoStartServer, &status);
    ASSERT_NE (peer, nullptr);
    auto* port = jack_port_register (peer, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    ASSERT_NE (port, nullptr);
    jack_activate (peer);
    auto listedAlone = [&] (const juce::String& name)
    {
        const auto names = listedInputs();
        return std::count (names.begin(), names.end(), name) == 1 && names.size() == before.size() + 1;
    };
    EXPECT_TRUE (pumpUntil ([&] { return listedAlone ("late-peer:out"); }, 5s));

    ASSERT_EQ (jack_port_rename (peer, port, "renamed"), 0);
    EXPECT_TRUE (pumpUntil ([&] { return listedAlone ("late-peer:renamed"); }, 5s));

    jack_client_close (peer);
    EXPECT_TRUE (pumpUntil ([&] { return listedInputs() == before; }, 5s));
    unsetenv ("JACK_DEFAULT_SERVER");
}

// A peer that goes and comes back under the same name. Between two polls
// (the peer itself, or the whole server) it leaves our port without its
// connection: sends must say so, and the next poll connects a new port.
// Across polls, a peer that went on its own is no longer chosen when it
// comes back, while one that went with its server is opened again by name
// once the server and the peer are back.
struct Return
{
    const char* name;
    bool serverRestarts;
    bool pollsWhileAway;
    bool reopened;
};

class JackPeerComesBackTest : public JackMidiTest, public ::testing::WithParamInterface<Return>
{
};

TEST_P (JackPeerComesBackTest, TheInstrumentOutputReachesTheNewPeerOnlyWhenItShould)
{
    const auto& param = GetParam();
    ASSERT_TRUE (server.start());
    auto dump = std::make_unique<MidiDumpPeer> ("/tmp/velka-midi-dump-" + server.name() + "-a.txt");
    ASSERT_TRUE (dump->waitUntilConnectable());
    openDev();
    ASSERT_TRUE (chooseWhenListed (MidiPortRole::InstrumentOut, "midi-monitor:input"));
    EXPECT_TRUE (dev->sendToInstrument (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (1))));
    EXPECT_TRUE (pumpUntil ([&] { return dump->received() == std::vector<Bytes> { { 0x90, 60, 1 } }; }, 5s));

    auto& box = dev->getComboBox (MidiPortRole::InstrumentOut);
    auto listsPeer = [&]
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == "midi-monitor:input")
                return true;
        return false;
    };
    dump.reset();
    if (param.serverRestarts)
        server.stop();
    if (param.pollsWhileAway)
        EXPECT_TRUE (pumpUntil ([&] { dev->pollDevices(); return ! listsPeer(); }, 5s));
    if (param.serverRestarts)
        ASSERT_TRUE (server.start());
    dump = std::make_unique<MidiDumpPeer> ("/tmp/velka-midi-dump-" + server.name() + "-b.txt");
    ASSERT_TRUE (dump->waitUntilConnectable());

    // No poll since: the device list may still look the same, but a send
    // reaches no one and says so.
    const auto probe = juce::MidiMessage::noteOn (1, 61, static_cast<juce::uint8> (1));
    bool refused = false;
    for (int attempt = 0; attempt < 200 && ! refused; ++attempt)
    {
        refused = ! dev->sendToInstrument (probe);
        std::this_thread::sleep_for (5ms);
    }
    EXPECT_TRUE (refused);

    const Bytes note { 0x90, 62, 1 };
    auto noteArrived = [&]
    {
        const auto received = dump->received();
        return std::find (received.begin(), received.end(), note) != received.end();
    };
    auto pollAndSend = [&]
    {
        dev->pollDevices();
        dev->sendToInstrument (juce::MidiMessage (note.data(), static_cast<int> (note.size())));
    };
    if (param.reopened)
    {
        EXPECT_TRUE (pumpUntil ([&] { pollAndSend(); return noteArrived(); }, 5s));
        EXPECT_EQ (dev->getPortName (MidiPortRole::InstrumentOut), "midi-monitor:input");
        EXPECT_EQ (box.getText(), "midi-monitor:input");
    }
    else
    {
        EXPECT_TRUE (pumpUntil ([&] { pollAndSend(); return listsPeer(); }, 5s));
        pollAndSend();
        EXPECT_EQ (dev->getPortName (MidiPortRole::InstrumentOut), "");
        EXPECT_EQ (box.getText(), "");
    }
    dev.reset();
}

INSTANTIATE_TEST_SUITE_P (PeerOrServer, JackPeerComesBackTest,
                          ::testing::Values (Return { "PeerBetweenPolls", false, false, true },
                                             Return { "ServerBetweenPolls", true, false, true },
                                             Return { "PeerAcrossPolls", false, true, false },
                                             Return { "ServerAcrossPolls", true, true, true }),
                          [] (const auto& info) { return std::string (info.param.name); });
// Messages for now go out at the first frame of the cycle after the one
// that runs when they are sent, ahead of what is queued for a later time,
// also in the cycles right after the server stood still for a while (its
// frame clock then runs ahead of the cycles for a second or two).
TEST_F (JackMidiTest, MessagesForNowGoOutAtTheNextCycleStart)
{
    ASSERT_TRUE (server.start());
    CycleRecorder recorder;
    ASSERT_TRUE (recorder.isOpen());
    openDev();
    ASSERT_TRUE (chooseWhenListed (MidiPortRole::InstrumentOut, "cycle-recorder:in"));

    struct Sent
    {
        std::uint8_t note;
        std::uint32_t cycle;
    };
    std::vector<Sent> sent;
    auto sendNotes = [&] (int count, std::uint8_t first)
    {
        for (int k = 0; k < count; ++k)
        {
            const auto note = static_cast<std::uint8_t> (first + k);
            sent.push_back ({ note, recorder.cycle() });
            ASSERT_TRUE (dev->sendToInstrument (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100))));
            std::this_thread::sleep_for (7ms);
        }
    };
    // A tick's message queued for later does not hold them up.
    ASSERT_TRUE (dev->sendToInstrument (juce::MidiMessage::midiClock(), timeline::now() + 0.5));
    sendNotes (20, 20);
    ASSERT_TRUE (server.stall (60));
    sendNotes (40, 40);

    ASSERT_TRUE (pumpUntil ([&] { return recorder.arrivals().size() >= sent.size() + 1; }, 5s));
    const auto arrivals = recorder.arrivals();
    ASSERT_EQ (arrivals.size(), sent.size() + 1);
    for (std::size_t k = 0; k < sent.size(); ++k)
    {
        SCOPED_TRACE ("note " + std::to_string (sent[k].note));
        EXPECT_EQ (arrivals[k].bytes, (Bytes { 0x90, sent[k].note, 100 }));
        EXPECT_EQ (arrivals[k].offset, 0u);
        // The cycle running at the send may be past Velka and not yet at
        // the recorder: then the message comes in the recorder's next one.
        EXPECT_LE (arrivals[k].cycle - sent[k].cycle, 2u);
    }
    EXPECT_EQ (arrivals.back().bytes, (Bytes { 0xF8 }));
    dev.reset();
}

// A message stamped with the timeline's "now" keeps its constant latency
// (one period and 2 ms) in the cycles right after the server stood still:
// the timeline follows the cycles, not JACK's frame clock, which then runs
// ahead of them for a second or two.
TEST_F (JackMidiTest, MessagesStampedNowKeepTheirLatencyAfterAStall)
{
    ASSERT_TRUE (server.start());
    CycleRecorder recorder;
    ASSERT_TRUE (recorder.isOpen());
    openDev();
    ASSERT_TRUE (chooseWhenListed (MidiPortRole::InstrumentOut, "cycle-recorder:in"));

    std::vector<std::uint32_t> sentInCycle;
    auto sendNotes = [&] (int count)
    {
        for (int k = 0; k < count; ++k)
        {
            sentInCycle.push_back (recorder.cycle());
            const auto note = static_cast<int> (sentInCycle.size());
            const auto message = juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100));
            ASSERT_TRUE (dev->sendToInstrument (message, timeline::now()));
            std::this_thread::sleep_for (7ms);
        }
    };
    sendNotes (10);
    ASSERT_TRUE (server.stall (60));
    sendNotes (60);

    ASSERT_TRUE (pumpUntil ([&] { return recorder.arrivals().size() >= sentInCycle.size(); }, 5s));
    const auto arrivals = recorder.arrivals();
    ASSERT_EQ (arrivals.size(), sentInCycle.size());
    for (std::size_t k = 0; k < arrivals.size(); ++k)
    {
        SCOPED_TRACE ("note " + std::to_string (k + 1));
        EXPECT_EQ (arrivals[k].bytes[1], k + 1);
        // The latency is a little over a period; the cycle running at the
        // send may be past Velka, and the recorder may come one cycle later.
        EXPECT_LE (arrivals[k].cycle - sentInCycle[k], 4u);
    }
    dev.reset();
}

// A note-off for now takes back its note's note-on still queued for a later
// frame (the note would otherwise start after its end and sound on), and
// nothing else: not a note-on of another channel, not one queued after it.
TEST_F (JackMidiTest, ANoteOffForNowTakesBackItsQueuedNoteOn)
{
    ASSERT_TRUE (server.start());
    CycleRecorder recorder;
    ASSERT_TRUE (recorder.isOpen());
    openDev();
    ASSERT_TRUE (chooseWhenListed (MidiPortRole::InstrumentOut, "cycle-recorder:in"));

    const double later = timeline::now() + 0.2;
    const auto send = [&] (Bytes bytes, double time)
    {
        ASSERT_TRUE (dev->sendToInstrument (juce::MidiMessage (bytes.data(), static_cast<int> (bytes.size())), time));
    };
    send ({ 0x90, 60, 100 }, later);
    send ({ 0x91, 60, 100 }, later);
    const auto firstNow = recorder.cycle();
    send ({ 0x90, 60, 0 }, MidiDev::sendNow);
    send ({ 0x80, 61, 0 }, MidiDev::sendNow);
    send ({ 0x90, 60, 101 }, later + 0.01);

    ASSERT_TRUE (pumpUntil ([&] { return recorder.arrivals().size() >= 4; }, 5s));
    std::this_thread::sleep_for (300ms); // nothing more may arrive
    const auto arrivals = recorder.arrivals();
    std::vector<Bytes> order;
    for (const auto& arrival : arrivals)
        order.push_back (arrival.bytes);
    EXPECT_EQ (order, (std::vector<Bytes> { { 0x90, 60, 0 }, { 0x80, 61, 0 }, { 0x91, 60, 100 }, { 0x90, 60, 101 } }));
    ASSERT_GE (arrivals.size(), 2u);
    EXPECT_LE (arrivals[0].cycle - firstNow, 2u);
    EXPECT_EQ (arrivals[0].offset, 0u);
    dev.reset();
}

} // namespace

#endif
