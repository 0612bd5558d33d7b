#include "midi/JackMidiBackend.h"

#if VELKA_HAS_JACK

#include "midi/JackSession.h"

#include <chrono>
#include <thread>
#include <vector>

namespace
{
constexpr int drainTimeoutMs = 500;

class JackOutputPort final : public MidiOutputPort
{
public:
    JackOutputPort (std::shared_ptr<JackSession> s, std::unique_ptr<JackMidiOutput> st)
        : session (std::move (s)), state (std::move (st)) {}

    ~JackOutputPort() override
    {
        // What was sent last (the silence before a close, the panic at
        // shut-down) still goes out before the port does.
        for (int waited = 0; waited < drainTimeoutMs && session->isAlive()
                             && state->ring.readable() + state->nowRing.readable() > 0; ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        // Disconnected while the process callback still clears its buffer
        // every cycle: a buffer left as it was would be read again and again.
        if (session->isAlive())
            jack_port_disconnect (session->client, state->port);

        if (! session->detach (*state))
        {
            session->unwatch (*state);
            static_cast<void> (state.release()); // a stalled cycle may still hold it
            return;
        }
        session->unregister (*state);
    }

    bool send (const juce::MidiMessage& message, double time) override
    {
        if (! session->isAlive() || ! state->connected.load (std::memory_order_acquire))
            return false;
        const auto size = static_cast<std::uint32_t> (message.getRawDataSize());
        if (time < 0.0)
        {
            const auto lastCycleStart = jack_last_frame_time (session->client);
            const juce::SpinLock::ScopedLockType sl (writerLock);
            return state->sendNow (message.getRawData(), size, lastCycleStart);
        }
        const auto due = session->dueFrame (time);
        const juce::SpinLock::ScopedLockType sl (writerLock);
        return state->sendAt (due, message.getRawData(), size);
    }

    bool reachesDevice() override { return session->reaches (*state); }

    // A write into the lock-free ring the process cycle reads.
    bool sendNeverWaits() const override { return true; }

    void withdraw (double time, const MidiWithdrawal& what) override
    {
        if (! session->isAlive())
            return;
        const auto fromFrame = session->dueFrame (time);
        const juce::SpinLock::ScopedLockType sl (writerLock);
        state->withdraw (fromFrame, what);
    }

    void setTakenBackByStop (bool on) override { state->takenBackByStop.store (on, std::memory_order_relaxed); }

    void setCarriesLiveNotes (bool on) override { session->setLiveOutput (*state, on); }

    // Written by the process cycle itself, which needs no other thread: a
    // port that reaches no device has nothing sounding to end.
    bool silenceForGood (int timeoutMs) override
    {
        state->ending.store (JackMidiOutput::Ending::silenceAsked, std::memory_order_release);
        if (! state->connected.load (std::memory_order_acquire))
            return session->isAlive();
        for (int waited = 0; waited < timeoutMs && session->isAlive(); ++waited)
        {
            if (state->ending.load (std::memory_order_acquire) == JackMidiOutput::Ending::silenced)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return state->ending.load (std::memory_order_acquire) == JackMidiOutput::Ending::silenced;
    }

private:
    std::shared_ptr<JackSession> session;
    std::unique_ptr<JackMidiOutput> state;
    // Senders on several threads take turns. MidiDev lets them in one at a
    // time, so a process cycle that sends never finds it taken.
    juce::SpinLock writerLock;
};

class JackInputPort final : public MidiInputPort
{
public:
    JackInputPort (std::shared_ptr<JackSession> s, std::unique_ptr<JackMidiInput> st, juce::String source, MidiInputSink& k)
        : session (std::move (s)), state (std::move (st)), sourceName (std::move (source)), sink (k)
    {
        sem_init (&state->wake, 0, 0);
        reader = std::thread ([this] { readLoop(); });
    }

    ~JackInputPort() override
    {
        stop();
        finished.store (true);
        sem_post (&state->wake);
        reader.join();
        if (! detached)
        {
            session->unwatch (*state);
            static_cast<void> (state.release()); // a stalled cycle may still hold it
            return;
        }
        session->unregister (*state);
        sem_destroy (&state->wake);
    }

    void start() override
    {
        if (! attached)
            attached = session->attach (*state);
    }

    void stop() override
    {
        if (attached)
        {
            detached = session->detach (*state);
            attached = false;
        }
    }

    bool reachesDevice() override { return session->reaches (*state); }

    void setStopTakesBack (bool on) override { state->stopTakesBack.store (on, std::memory_order_relaxed); }

    void setLiveSource (LiveSource source) override { state->liveSource.store (source, std::memory_order_relaxed); }

private:
    void readLoop()
    {
        // A press waits for this thread before the message thread hears it;
        // where real-time scheduling is not allowed it reads as before.
        static_cast<void> (session->raiseToClientPriority());
        std::vector<std::uint8_t> bytes;
        while (! finished.load())
        {
            // Woken by the process callback when something came, and once
            // more to finish.
            sem_wait (&state->wake);

            JackInHeader header {};
            while (state->ring.peek (&header, sizeof header) && state->ring.readable() >= sizeof header + header.size)
            {
                bytes.resize (header.size);
                state->ring.read (nullptr, sizeof header);
                state->ring.read (bytes.data(), header.size);
                // Stamped with the time its frame was heard, on the timeline.
                double heardAt = 0.0;
                if (! timeline::fromFrame (*session, header.frame, heardAt))
                    heardAt = timeline::now();
                sink.handleIncomingMidiMessage (sourceName,
                                                juce::MidiMessage (bytes.data(), static_cast<int> (header.size), heardAt),
                                                header.mark);
            }
        }
    }

    std::shared_ptr<JackSession> session;
    std::unique_ptr<JackMidiInput> state;
    juce::String sourceName;
    MidiInputSink& sink;
    std::thread reader;
    std::atomic<bool> finished { false };
    bool attached = false;
    bool detached = true;
};
} // namespace

JackMidiBackend::JackMidiBackend() = default;
JackMidiBackend::~JackMidiBackend() = default;

bool JackMidiBackend::connectToServer()
{
    if (session != nullptr && ! session->isAlive())
    {
        for (const auto& listing : listings)
            for (const auto& device : listing.devices)
                goneWithServer.addIfNotAlreadyThere (device.identifier);
        session.reset();
    }
    if (session != nullptr)
        return true;

    // A failed attempt costs the message thread about a millisecond; without
    // a server, trying on every poll was a third of what an idle Velka
    // cost. A server that starts later shows its ports within the interval.
    const auto now = juce::Time::getMillisecondCounter();
    if (lastFailedAttempt != 0 && now - lastFailedAttempt < retryIntervalMs)
        return false;

    session = JackSession::connect();
    if (session == nullptr)
    {
        lastFailedAttempt = std::max (now, 1u);
        return false;
    }
    lastFailedAttempt = 0;
    listings = {};
    return true;
}

juce::Array<juce::MidiDeviceInfo> JackMidiBackend::getAvailableDevices (MidiDirection direction)
{
    if (! connectToServer())
        return {};

    // Listing the ports costs the server a walk of its graph and a pattern
    // match per port; between changes the last listing holds.
    auto& listing = listings[direction == MidiDirection::input ? 0 : 1];
    const auto version = session->getGraphVersion();
    if (listing.valid && listing.graphVersion == version)
        return listing.devices;

    // Our inputs read other clients' outputs, and the other way round.
    const auto flags = direction == MidiDirection::input ? JackPortIsOutput : JackPortIsInput;
    juce::Array<juce::MidiDeviceInfo> devices;
    for (const auto& name : session->otherPorts (JACK_DEFAULT_MIDI_TYPE, flags))
    {
        devices.add ({ name, name });
        goneWithServer.removeString (name);
    }
    listing = { true, version, devices };
    return devices;
}

bool JackMidiBackend::wentWithServer (const juce::MidiDeviceInfo& device)
{
    return goneWithServer.contains (device.identifier);
}

std::unique_ptr<MidiInputPort> JackMidiBackend::openInput (const juce::MidiDeviceInfo& device,
                                                           const juce::String& portLabel, MidiInputSink& sink)
{
    if (! connectToServer())
        return nullptr;
    auto state = std::make_unique<JackMidiInput>();
    if (! session->registerAndConnect (*state, portLabel, device.identifier, false))
        return nullptr;
    return std::make_unique<JackInputPort> (session, std::move (state), device.name, sink);
}

std::unique_ptr<MidiOutputPort> JackMidiBackend::openOutput (const juce::MidiDeviceInfo& device,
                                                             const juce::String& portLabel)
{
    if (! connectToServer())
        return nullptr;
    auto state = std::make_unique<JackMidiOutput>();
    if (! session->registerAndConnect (*state, portLabel, device.identifier, true))
        return nullptr;
    if (! session->attach (*state))
    {
        session->unregister (*state);
        return nullptr;
    }
    return std::make_unique<JackOutputPort> (session, std::move (state));
}

#endif
