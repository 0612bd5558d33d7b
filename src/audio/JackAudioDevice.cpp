/*
 * Makes other JACK clients' audio inputs selectable as JUCE output devices, played through the
 * same JACK client and process callback that JackSession runs. JackAudioDeviceType connects a
 * session on each scan and lists every client with audio inputs; createDevice hands that shared
 * session to a JackAudioDevice. Opening registers one output port per chosen channel, connects it
 * and attaches the device to the session's cycles, after which process fills the ports from the
 * JUCE callback. The process thread only ever tries callbackLock, so a callback being exchanged or
 * prepared again on the message thread costs a block of silence, never a wait.
 */
#include "audio/JackAudioDevice.h"

#include "audio/AudioDeviceChoice.h"

#if VELKA_HAS_JACK

#include "midi/JackSession.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace
{
// The JACK client whose input ports are the sound card's playback ports.
const juce::String systemClient { "system" };
// JACK audio ports carry 32-bit float samples, so that is the one depth reported.
constexpr int bitDepth = 32;

// For a name such as system:playback_1 this gives system; a name without a colon comes back whole.
juce::String clientOf (const juce::String& portName)
{
    return portName.upToFirstOccurrenceOf (":", false, false);
}

// The full names of a client's audio input ports, in the server's order.
juce::StringArray audioInputsOf (JackSession& session, const juce::String& client)
{
    juce::StringArray ports;
    for (const auto& port : session.otherPorts (JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput))
        if (clientOf (port) == client)
            ports.add (port);
    return ports;
}

// One output device per target client: its output channels are that client's audio inputs, which
// our own ports feed.
class JackAudioDevice final : public juce::AudioIODevice,
                              private JackCycleWork,
                              private juce::AsyncUpdater
{
public:
    JackAudioDevice (std::shared_ptr<JackSession> s, const juce::String& outputName)
        : AudioIODevice (outputName, jackDeviceTypeName), session (std::move (s)) {}

    ~JackAudioDevice() override { close(); }

    // Channel names are the target's port names without the client prefix, in server order, so
    // channel N means the Nth input.
    juce::StringArray getOutputChannelNames() override
    {
        juce::StringArray names;
        for (const auto& port : audioInputsOf (*session, getName()))
            names.add (port.fromFirstOccurrenceOf (":", false, false));
        return names;
    }

    juce::StringArray getInputChannelNames() override { return {}; }
    // The server alone sets rate and period size, so each list holds only the current value, and 0
    // once the server has gone.
    juce::Array<double> getAvailableSampleRates() override { return { getCurrentSampleRate() }; }
    juce::Array<int> getAvailableBufferSizes() override { return { getCurrentBufferSizeSamples() }; }
    int getDefaultBufferSize() override { return getCurrentBufferSizeSamples(); }

    // The requested input channels, sample rate and buffer size are ignored; only output bits
    // below the target's input count matter. Returns empty text on success, else the error that is
    // also kept in lastError.
    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputChannels, double, int) override
    {
        lastError.clear();
        if (! session->isAlive())
        {
            close();
            return lastError = "The JACK server has shut down";
        }

        const auto targets = audioInputsOf (*session, getName());
        juce::BigInteger wanted;
        // Bits beyond the target's inputs are dropped: asking for four channels on a two-input
        // client opens two.
        for (int channel = 0; channel < targets.size(); ++channel)
            wanted.setBit (channel, outputChannels[channel]);

        // The device manager opens a device again whenever its set-up changes,
        // though the channels stay the same: the ports then stay as they are,
        // so that clients connected to them keep their connections.
        if (opened && wanted == activeChannels)
            return {};

        // close() stops the callback and detaches from the cycles first, so the ports change only
        // while no cycle uses them.
        close();
        for (int channel = 0; channel < targets.size(); ++channel)
        {
            if (! wanted[channel])
                continue;
            // Channel 0 becomes out_1, channel 1 out_2, and so on, each connected to the target's
            // input at the same position.
            const auto name = "out_" + juce::String (channel + 1);
            auto* port = jack_port_register (session->client, name.toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            if (port == nullptr)
            {
                lastError = "Cannot register the JACK port " + name;
                break;
            }
            ports.push_back (port);
            activeChannels.setBit (channel);
            jack_connect (session->client, jack_port_name (port), targets[channel].toRawUTF8());
        }
        // One buffer slot per port, refilled by process at the start of every cycle.
        buffers.assign (ports.size(), nullptr);
        // attach fails when the session already serves another device; the ports just made are
        // then taken back.
        if (lastError.isEmpty() && ! session->attach (static_cast<JackCycleWork&> (*this)))
            lastError = "The JACK client already plays another device";
        if (lastError.isNotEmpty())
        {
            unregisterPorts();
            return lastError;
        }
        opened = true;
        return {};
    }

    // Stopping first means the callback hears audioDeviceStopped before its ports disappear; ports
    // are unregistered only when detaching succeeded.
    void close() override
    {
        stop();
        if (! opened)
            return;
        opened = false;
        if (session->detach (static_cast<JackCycleWork&> (*this)))
            unregisterPorts();
    }

    // The new callback is prepared for the current period and preparedFrames set before it is
    // published under the lock, so the first cycle that sees it also sees a matching size. The old
    // callback is told it stopped only after the swap, outside the lock; passing the current
    // callback again does nothing.
    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (! opened || newCallback == callback)
            return;
        if (newCallback != nullptr)
        {
            preparedFrames.store (static_cast<jack_nframes_t> (getCurrentBufferSizeSamples()));
            newCallback->audioDeviceAboutToStart (this);
        }
        auto* const oldCallback = callback;
        {
            const std::lock_guard<std::mutex> lock (callbackLock);
            callback = newCallback;
        }
        if (oldCallback != nullptr)
            oldCallback->audioDeviceStopped();
    }

    void stop() override { start (nullptr); }

    // Reports closed once the server has gone, even though the device was never closed.
    bool isOpen() override { return opened && session->isAlive(); }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return lastError; }
    // A client whose server has gone is asked nothing more.
    int getCurrentBufferSizeSamples() override
    {
        return session->isAlive() ? static_cast<int> (jack_get_buffer_size (session->client)) : 0;
    }

    double getCurrentSampleRate() override { return session->isAlive() ? session->sampleRate() : 0.0; }
    int getCurrentBitDepth() override { return bitDepth; }
    juce::BigInteger getActiveOutputChannels() const override { return activeChannels; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getInputLatencyInSamples() override { return 0; }

    // The largest maximum playback latency over our ports, in frames; 0 with no ports or no
    // server.
    int getOutputLatencyInSamples() override
    {
        jack_nframes_t latency = 0;
        if (! session->isAlive())
            return 0;
        for (auto* port : ports)
        {
            jack_latency_range_t range {};
            jack_port_get_latency_range (port, JackPlaybackLatency, &range);
            latency = std::max (latency, range.max);
        }
        return static_cast<int> (latency);
    }

private:
    // The process thread. A callback being exchanged right now gets one
    // block of silence rather than a wait. So does one prepared for another
    // period size than the server now runs, until the message thread has
    // prepared it anew: sources and plug-ins must never get longer blocks
    // than they were prepared for, and the sound's latency is one block.
    void process (jack_nframes_t frames) override
    {
        // The port buffers are fetched before anything else, so the silence path below also writes
        // into this cycle's memory.
        for (std::size_t i = 0; i < ports.size(); ++i)
            buffers[i] = static_cast<float*> (jack_port_get_buffer (ports[i], frames));

        const std::unique_lock<std::mutex> lock (callbackLock, std::try_to_lock);
        // A frame count other than preparedFrames means the period changed and handleAsyncUpdate
        // has not yet prepared the callback for it.
        if (lock.owns_lock() && callback != nullptr && frames == preparedFrames.load (std::memory_order_relaxed))
        {
            callback->audioDeviceIOCallbackWithContext (nullptr, 0, buffers.data(), static_cast<int> (buffers.size()),
                                                        static_cast<int> (frames), {});
            return;
        }
        for (auto* buffer : buffers)
            std::fill_n (buffer, frames, 0.0f);
    }

    // The server has its new period size already when it tells us.
    void periodChanged (jack_nframes_t) override { triggerAsyncUpdate(); }

    // The message thread: the server's period size changed.
    void handleAsyncUpdate() override
    {
        // May run once for several period changes; does nothing when no callback plays, the server
        // is gone, or the callback already matches.
        const auto frames = static_cast<jack_nframes_t> (getCurrentBufferSizeSamples());
        if (callback == nullptr || ! session->isAlive() || frames == preparedFrames.load())
            return;
        // Holding callbackLock through the stop and the new preparation makes process fall back to
        // silence meanwhile, since it only tries the lock.
        const std::lock_guard<std::mutex> lock (callbackLock);
        callback->audioDeviceStopped();
        preparedFrames.store (frames);
        callback->audioDeviceAboutToStart (this);
    }

    // With the server gone the ports are only forgotten, not unregistered.
    void unregisterPorts()
    {
        if (session->isAlive())
            for (auto* port : ports)
                jack_port_unregister (session->client, port);
        ports.clear();
        buffers.clear();
        activeChannels.clear();
    }

    std::shared_ptr<JackSession> session;
    std::vector<jack_port_t*> ports; // changed only while detached from the cycles
    std::vector<float*> buffers;
    juce::BigInteger activeChannels;
    juce::String lastError;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
    std::mutex callbackLock; // only tried by the process thread
    // The period size the callback was last prepared for.
    std::atomic<jack_nframes_t> preparedFrames { 0 };
};

// Lists the clients with audio inputs that a fresh connection to the server finds.
class JackAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    JackAudioDeviceType() : AudioIODeviceType (jackDeviceTypeName) {}

    // Each scan connects again, so a server that has restarted is found; when connect gives null
    // the list stays empty.
    void scanForDevices() override
    {
        outputNames.clear();
        session = JackSession::connect();
        if (session == nullptr)
            return;
        for (const auto& port : session->otherPorts (JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput))
            outputNames.addIfNotAlreadyThere (clientOf (port));
    }

    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : outputNames;
    }

    int getDefaultDeviceIndex (bool forInput) const override
    {
        // The system client when listed, else the first name; there are no input devices.
        return forInput ? -1 : std::max (0, outputNames.indexOf (systemClient));
    }

    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device == nullptr || asInput ? -1 : outputNames.indexOf (device->getName());
    }

    bool hasSeparateInputsAndOutputs() const override { return true; }

    // Only names from the last scan are accepted, and each device shares that scan's session.
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String&) override
    {
        if (session == nullptr || ! outputNames.contains (outputDeviceName))
            return nullptr;
        return new JackAudioDevice (session, outputDeviceName);
    }

private:
    std::shared_ptr<JackSession> session;
    juce::StringArray outputNames;
};
} // namespace

std::unique_ptr<juce::AudioIODeviceType> createJackAudioDeviceType()
{
    return std::make_unique<JackAudioDeviceType>();
}

#else

// Without JACK support there is no device type to add.
std::unique_ptr<juce::AudioIODeviceType> createJackAudioDeviceType()
{
    return nullptr;
}

#endif
