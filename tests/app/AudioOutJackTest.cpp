#if VELKA_HAS_JACK

#include "AudioMeasure.h"
#include "MessagePump.h"
#include "OfflineRender.h"
#include "OnsetRecorder.h"
#include "PortRegistrations.h"
#include "PrivateJackServer.h"

#include "audio/AudioOut.h"
#include "midi/JackMidiBackend.h"
#include "midi/Timeline.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
const char* const velkaPorts[] { "Velka:out_1", "Velka:out_2" };

// A JACK client that records two audio inputs into preallocated memory.
class JackRecorder
{
public:
    explicit JackRecorder (std::size_t maxFrames) : channels { std::vector<float> (maxFrames), std::vector<float> (maxFrames) }
    {
        jack_status_t status {};
        client = jack_client_open ("velka-recorder", JackNoStartServer, &status);
        if (client == nullptr)
            return;
        for (int i = 0; i < 2; ++i)
            ports[i] = jack_port_register (client, ("in_" + std::to_string (i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback (client, &JackRecorder::process, this);
        jack_activate (client);
    }

    ~JackRecorder()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    bool isOpen() const { return client != nullptr; }
    jack_client_t* getClient() const { return client; }

    bool connectFrom (const char* const (&sources)[2])
    {
        for (int i = 0; i < 2; ++i)
            if (jack_connect (client, sources[i], jack_port_name (ports[i])) != 0)
                return false;
        return true;
    }

    void start() { recording.store (true); }
    void stop() { recording.store (false); }
    std::size_t framesRecorded() const { return frames.load(); }
    std::vector<float> channel (int i) const
    {
        return { channels[i].begin(), channels[i].begin() + static_cast<long> (frames.load()) };
    }

private:
    static int process (jack_nframes_t n, void* arg)
    {
        auto& self = *static_cast<JackRecorder*> (arg);
        if (! self.recording.load())
            return 0;
        const auto at = self.frames.load();
        const auto count = std::min<std::size_t> (n, self.channels[0].size() - at);
        for (int i = 0; i < 2; ++i)
        {
            const auto* in = static_cast<const float*> (jack_port_get_buffer (self.ports[i], n));
            std::copy (in, in + count, self.channels[i].begin() + static_cast<long> (at));
        }
        self.frames.store (at + count);
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* ports[2] {};
    std::vector<float> channels[2];
    std::atomic<bool> recording { false };
    std::atomic<std::size_t> frames { 0 };
};

bool isConnected (jack_client_t* client, const char* port, const char* other)
{
    auto* p = jack_port_by_name (client, port);
    return p != nullptr && jack_port_connected_to (p, other) != 0;
}

// Connects our first audio output to the onset recorder's input.
void connectToOnsetRecorder()
{
    auto* client = jack_client_open ("velka-test-patchbay", JackNoStartServer, nullptr);
    ASSERT_NE (client, nullptr);
    EXPECT_EQ (jack_connect (client, velkaPorts[0], "onset-recorder:in"), 0);
    jack_client_close (client);
}

// Waits for `count` onsets and expects each `spacing` seconds of frames after
// the one before.
void expectEvenlySpacedOnsets (const OnsetRecorder& recorder, int count, double spacing)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (recorder.onsets().size() < static_cast<std::size_t> (count) && std::chrono::steady_clock::now() < deadline)
        pumpUntil ([] { return false; }, 10ms);

    const auto onsets = recorder.onsets();
    ASSERT_EQ (onsets.size(), static_cast<std::size_t> (count));
    for (std::size_t k = 1; k < onsets.size(); ++k)
        EXPECT_EQ (static_cast<std::int32_t> (onsets[k] - onsets[k - 1]), spacing * PrivateJackServer::sampleRate) << "interval " << k;
}

class AudioOutJackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (server.start());
        savedVolume = testSoundVolume;
    }
    void TearDown() override { testSoundVolume = savedVolume; }

    PrivateJackServer server;
    int savedVolume = 0;
};

TEST_F (AudioOutJackTest, WithNoSavedDeviceARunningServerPlaysTheTestSoundOnItsPlaybackPorts)
{
    constexpr double rate = PrivateJackServer::sampleRate;
    JackRecorder recorder (static_cast<std::size_t> (rate));
    ASSERT_TRUE (recorder.isOpen());

    AudioOut out (nullptr);
    auto* device = out.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), "JACK");
    EXPECT_EQ (device->getName(), "system");
    EXPECT_TRUE (isConnected (recorder.getClient(), velkaPorts[0], "system:playback_1"));
    EXPECT_TRUE (isConnected (recorder.getClient(), velkaPorts[1], "system:playback_2"));
    EXPECT_EQ (out.getSavedDeviceState(), nullptr);

    ASSERT_TRUE (recorder.connectFrom (velkaPorts));
    testSoundVolume = 100;
    recorder.start();
    OutMessage note = shortMessage (0x90, 69, 127);
    out.sendToTestSound (note);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (recorder.framesRecorded() < static_cast<std::size_t> (rate * 0.5) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (10ms);
    recorder.stop();

    for (int channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel);
        const auto samples = recorder.channel (channel);
        const long start = audiomeasure::firstAbove (samples);
        ASSERT_GE (start, 0);
        EXPECT_NEAR (audiomeasure::peak (samples), 1.0f, 1.0e-3f);
        EXPECT_NEAR (audiomeasure::pitch (samples, rate, static_cast<std::size_t> (start)), 440.0, 1.0);
    }
}

// A client that connects to our outputs as soon as they appear (a recorder,
// a mixer that patches new ports) keeps its connection: each port is
// registered once, never removed and registered again.
TEST_F (AudioOutJackTest, WithNoSavedDeviceTheOutputsAreRegisteredOnceEach)
{
    PortRegistrations watch ("velka-port-watch");
    ASSERT_TRUE (watch.isOpen());

    AudioOut out (nullptr);
    ASSERT_NE (out.deviceManager.getCurrentAudioDevice(), nullptr);
    const std::vector<std::string> once { "registered Velka:out_1", "registered Velka:out_2" };
    // The notifications come on the watcher's own thread; a second
    // registration would follow the first within milliseconds.
    pumpUntil ([&watch, &once] { return watch.lines().size() > once.size(); }, 500ms);
    EXPECT_EQ (watch.lines(), once);
}

TEST_F (AudioOutJackTest, AChosenJackDeviceRoundTripsThroughItsSavedState)
{
    std::unique_ptr<juce::XmlElement> state;
    {
        AudioOut out (nullptr);
        ASSERT_NE (out.deviceManager.getCurrentAudioDevice(), nullptr);
        // A choice in the device dialog (only the first output), then what
        // closing the dialog keeps.
        auto setup = out.deviceManager.getAudioDeviceSetup();
        setup.outputChannels.clear();
        setup.outputChannels.setBit (0);
        EXPECT_EQ (out.deviceManager.setAudioDeviceSetup (setup, true), "");
        state = out.deviceManager.createStateXml();
    }
    ASSERT_NE (state, nullptr);
    EXPECT_TRUE (state->hasTagName ("DEVICESETUP"));
    EXPECT_EQ (state->getStringAttribute ("deviceType"), "JACK");

    AudioOut reopened (std::make_unique<juce::XmlElement> (*state));
    auto* device = reopened.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), "JACK");
    EXPECT_EQ (device->getName(), "system");
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 1);
    ASSERT_NE (reopened.getSavedDeviceState(), nullptr);
    EXPECT_TRUE (reopened.getSavedDeviceState()->isEquivalentTo (state.get(), false));
}
// Test-sound notes stamped with evenly spaced times on the timeline start
// at evenly spaced frames, to the frame: the audio blocks run in the cycles
// of the very client whose frames the timeline counts. The MIDI side, which
// shares that client, letting go of it first leaves the sound playing.
TEST_F (AudioOutJackTest, StampedTestSoundNotesStartAtExactlyEvenlySpacedFrames)
{
    OnsetRecorder recorder ("onset-recorder");
    ASSERT_TRUE (recorder.isOpen());
    AudioOut out (nullptr);
    ASSERT_NE (out.deviceManager.getCurrentAudioDevice(), nullptr);
    {
        JackMidiBackend midi;
        midi.getAvailableDevices (MidiDirection::output);
    }
    connectToOnsetRecorder();

    testSoundVolume = 100;
    constexpr int count = 8;
    constexpr double spacing = 0.25; // 12000 frames
    const double start = timeline::now() + 0.2;
    for (int k = 0; k < count; ++k)
    {
        out.sendToTestSound (shortMessage (0x90, 69, 100, start + k * spacing));
        out.sendToTestSound (shortMessage (0x80, 69, 0, start + k * spacing + 0.1));
    }
    expectEvenlySpacedOnsets (recorder, count, spacing);
}

// A server whose period grows while we play: the sound is prepared again for
// the longer blocks, so notes sent just before their time, as the clock
// sends them, still start at their exact frames (with the latency of the old
// period, most would have been in the past and started at a block's first
// frame).
TEST_F (AudioOutJackTest, AfterThePeriodGrowsNotesSentJustInTimeStillStartAtTheirFrames)
{
    OnsetRecorder recorder ("onset-recorder");
    ASSERT_TRUE (recorder.isOpen());
    AudioOut out (nullptr);
    auto* device = out.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    connectToOnsetRecorder();

    constexpr jack_nframes_t longerPeriod = 1024;
    auto* client = jack_client_open ("velka-test-period", JackNoStartServer, nullptr);
    ASSERT_NE (client, nullptr);
    EXPECT_EQ (jack_set_buffer_size (client, longerPeriod), 0);
    jack_client_close (client);
    ASSERT_TRUE (pumpUntil ([&] { return device->getCurrentBufferSizeSamples() == static_cast<int> (longerPeriod); }, 5s));
    pumpUntil ([] { return false; }, 300ms);

    // Sent 3 ms ahead, a note misses its frame with the old latency in about
    // two cycles of five, and the sender may wake up to 7 ms late without
    // harm with the new one.
    testSoundVolume = 100;
    constexpr int count = 12;
    constexpr double spacing = 0.25;
    constexpr double sentAhead = 0.003;
    const double start = timeline::now() + 0.2;
    std::thread sender ([&]
    {
        for (int k = 0; k < count; ++k)
        {
            const double time = start + k * spacing;
            std::this_thread::sleep_for (std::chrono::duration<double> (std::max (0.0, time - sentAhead - timeline::now())));
            out.sendToTestSound (shortMessage (0x90, 69, 100, time));
            out.sendToTestSound (shortMessage (0x80, 69, 0, time + 0.1));
        }
    });
    expectEvenlySpacedOnsets (recorder, count, spacing);
    sender.join();
}

// The server going away while the device plays leaves a closed device that
// answers without asking the gone server, and a device list without JACK
// devices; the audio output then closes without touching the gone client.
TEST_F (AudioOutJackTest, AServerThatGoesAwayLeavesAClosedDevice)
{
    auto out = std::make_unique<AudioOut> (nullptr);
    auto* device = out->deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    ASSERT_TRUE (device->isOpen());

    server.stop();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (device->isOpen() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (10ms);
    EXPECT_FALSE (device->isOpen());
    EXPECT_EQ (device->getCurrentSampleRate(), 0.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 0);
    EXPECT_EQ (device->getOutputLatencyInSamples(), 0);
    EXPECT_TRUE (device->getOutputChannelNames().isEmpty());

    auto* type = out->deviceManager.getCurrentDeviceTypeObject();
    ASSERT_NE (type, nullptr);
    type->scanForDevices();
    EXPECT_TRUE (type->getDeviceNames (false).isEmpty());

    out.reset();
}

// A server that goes and comes back under the same name gets the device
// back on the message thread's own calls: its ports registered anew,
// connected to the sound card, and the test sound playing through them.
// Meanwhile the closed device is left alone.
TEST_F (AudioOutJackTest, AServerThatComesBackGetsTheSameDeviceAgain)
{
    AudioOut out (nullptr);
    ASSERT_NE (out.deviceManager.getCurrentAudioDevice(), nullptr);

    server.stop();
    EXPECT_TRUE (pumpUntil ([&] { return out.deviceManager.getCurrentAudioDevice() == nullptr; }, 5s));
    ASSERT_TRUE (server.start());
    EXPECT_TRUE (pumpUntil ([&]
    {
        auto* device = out.deviceManager.getCurrentAudioDevice();
        return device != nullptr && device->isOpen();
    }, 5s));
    auto* device = out.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), "JACK");
    EXPECT_EQ (device->getName(), "system");

    constexpr double rate = PrivateJackServer::sampleRate;
    JackRecorder recorder (static_cast<std::size_t> (rate));
    ASSERT_TRUE (recorder.isOpen());
    EXPECT_TRUE (isConnected (recorder.getClient(), velkaPorts[0], "system:playback_1"));
    EXPECT_TRUE (isConnected (recorder.getClient(), velkaPorts[1], "system:playback_2"));
    ASSERT_TRUE (recorder.connectFrom (velkaPorts));
    testSoundVolume = 100;
    recorder.start();
    out.sendToTestSound (shortMessage (0x90, 69, 127));
    pumpUntil ([&] { return recorder.framesRecorded() >= static_cast<std::size_t> (rate * 0.5); }, 20s);
    recorder.stop();
    const auto samples = recorder.channel (0);
    const long start = audiomeasure::firstAbove (samples);
    ASSERT_GE (start, 0);
    EXPECT_NEAR (audiomeasure::pitch (samples, rate, static_cast<std::size_t> (start)), 440.0, 1.0);
}

// The device list offers the clients that take audio, the sound card first
// among them; a client with MIDI ports only is no audio device.
TEST_F (AudioOutJackTest, TheDeviceListOffersOnlyClientsWithAudioInputs)
{
    OnsetRecorder audioClient ("onset-recorder");
    auto* midiOnly = jack_client_open ("midi-only", JackNoStartServer, nullptr);
    ASSERT_NE (midiOnly, nullptr);
    ASSERT_NE (jack_port_register (midiOnly, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0), nullptr);

    AudioOut out (nullptr);
    auto* type = out.deviceManager.getCurrentDeviceTypeObject();
    ASSERT_NE (type, nullptr);
    type->scanForDevices();
    const auto outputs = type->getDeviceNames (false);
    EXPECT_EQ (outputs[type->getDefaultDeviceIndex (false)], "system");
    EXPECT_TRUE (outputs.contains ("onset-recorder"));
    EXPECT_FALSE (outputs.contains ("midi-only"));
    EXPECT_TRUE (type->getDeviceNames (true).isEmpty());
    jack_client_close (midiOnly);
}
} // namespace

#endif
