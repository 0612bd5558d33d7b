#include "midi/JackMidiBackend.h"

#if VELKA_HAS_JACK

#include "midi/ByteRing.h"
#include "midi/Timeline.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <semaphore.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr std::size_t ringBytes = 1 << 16;
constexpr int maxPortsPerDirection = 8;
constexpr int detachTimeoutMs = 500;
constexpr int drainTimeoutMs = 500;
// How many periods the frame estimate runs on past the last cycle seen.
constexpr double stalledPeriods = 4.0;

double hiResSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

void ignoreJackMessage (const char*) {}

// What travels before each outgoing message in its ring.
struct OutHeader
{
    jack_nframes_t dueFrame;
    std::uint32_t size;
};

// A port of ours and the device port it was connected to. `connected`
// follows the connection callbacks at once and is checked against the graph
// on every poll.
struct PortLink
{
    jack_port_t* port = nullptr;
    std::string device;
    std::atomic<bool> connected { true };
};

struct OutputState : PortLink
{
    ByteRing ring { ringBytes };
};

struct InputState : PortLink
{
    ByteRing ring { ringBytes };
    sem_t wake {};
};

void writeDueEvents (OutputState& out, jack_client_t* client, jack_nframes_t frames)
{
    void* buffer = jack_port_get_buffer (out.port, frames);
    jack_midi_clear_buffer (buffer);
    const jack_nframes_t cycleStart = jack_last_frame_time (client);
    jack_nframes_t lastOffset = 0;

    OutHeader header {};
    while (out.ring.peek (&header, sizeof header) && out.ring.readable() >= sizeof header + header.size)
    {
        const auto relative = static_cast<std::int32_t> (header.dueFrame - cycleStart);
        if (relative >= static_cast<std::int32_t> (frames))
            break; // belongs to a later cycle
        const auto offset = relative < 0 ? lastOffset
                                         : std::max (lastOffset, static_cast<jack_nframes_t> (relative));

        if (auto* destination = jack_midi_event_reserve (buffer, offset, header.size))
        {
            out.ring.read (nullptr, sizeof header);
            out.ring.read (destination, header.size);
            lastOffset = offset;
            continue;
        }
        if (jack_midi_get_event_count (buffer) > 0)
            break; // the buffer is full: the rest goes out next cycle, in order
        out.ring.read (nullptr, sizeof header + header.size); // can never fit a buffer
    }
}

void readEvents (InputState& in, jack_nframes_t frames)
{
    void* buffer = jack_port_get_buffer (in.port, frames);
    const auto count = jack_midi_get_event_count (buffer);
    bool queued = false;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        jack_midi_event_t event;
        if (jack_midi_event_get (&event, buffer, i) != 0 || event.size == 0)
            continue;
        const auto size = static_cast<std::uint32_t> (event.size);
        queued = in.ring.write (&size, sizeof size, event.buffer, event.size) || queued;
    }
    if (queued)
        sem_post (&in.wake);
}
} // namespace

// One connection to a JACK server, shared by the backend and its open ports.
// While its server runs, it is the frame source of the timeline.
struct JackMidiBackend::Session final : timeline::FrameSource
{
    explicit Session (jack_client_t* c) : client (c)
    {
        jack_set_process_callback (client, process, this);
        jack_set_port_connect_callback (client, portConnected, this);
        jack_set_port_registration_callback (client, portRegistered, this);
        jack_set_port_rename_callback (client, portRenamed, this);
        jack_on_shutdown (client, shutdown, this);
    }

    // A client whose server has gone is left open: libjack crashes when
    // such a client is closed, and the little it holds is not worth that.
    ~Session() override
    {
        timeline::releaseFrameSource (this);
        if (alive.load())
            jack_client_close (client);
    }

    static int process (jack_nframes_t frames, void* arg)
    {
        auto& s = *static_cast<Session*> (arg);
        s.noteCycleStart();
        for (auto& slot : s.outputs)
            if (auto* out = slot.load (std::memory_order_acquire))
                writeDueEvents (*out, s.client, frames);
        for (auto& slot : s.inputs)
            if (auto* in = slot.load (std::memory_order_acquire))
                readEvents (*in, frames);
        s.cycles.fetch_add (1, std::memory_order_release);
        return 0;
    }

    // The frame that plays now, never taken too early: the later of JACK's
    // own estimate and the first frame of the running cycle, as our process
    // callback last saw it, plus the time since. JACK's estimate
    // (jack_frame_time) follows a filter that can lag the cycles by more
    // than the output latency after the server was late; ours lags by the
    // time our callback took to be woken. A server that skips a cycle keeps
    // counting frames with the time, so ours runs on for a few periods; one
    // that stalls holds its frames, and the timeline waits for them once
    // past. Ahead is harmless: a message meant for a later frame waits.
    bool frameNow (std::uint32_t& frame) override
    {
        if (! alive.load())
            return false;
        jack_nframes_t cycleStart = 0;
        jack_time_t startUsecs = 0;
        if (! lastCycleStart (cycleStart, startUsecs))
        {
            frame = jack_frame_time (client);
            return true;
        }
        const auto elapsedUsecs = static_cast<double> (static_cast<std::int64_t> (jack_get_time() - startUsecs));
        const double elapsed = elapsedUsecs * 1.0e-6 * jack_get_sample_rate (client);
        const double longest = stalledPeriods * static_cast<double> (jack_get_buffer_size (client));
        const auto ours = cycleStart + static_cast<jack_nframes_t> (std::clamp (elapsed, 0.0, longest));
        const auto jacks = jack_frame_time (client);
        frame = static_cast<std::int32_t> (jacks - ours) > 0 ? jacks : ours;
        return true;
    }

    // Process thread: publishes the cycle's first frame and the time we saw
    // it start.
    void noteCycleStart()
    {
        cycleVersion.fetch_add (1);
        seenCycleFrame.store (jack_last_frame_time (client));
        seenCycleUsecs.store (jack_get_time());
        cycleVersion.fetch_add (1);
    }

    // False before the first cycle.
    bool lastCycleStart (jack_nframes_t& frame, jack_time_t& usecs) const
    {
        for (;;)
        {
            const auto version = cycleVersion.load();
            if (version == 0)
                return false;
            if (version % 2 != 0)
                continue; // being written
            frame = seenCycleFrame.load();
            usecs = seenCycleUsecs.load();
            if (cycleVersion.load() == version)
                return true;
        }
    }

    bool cycleStartFrame (std::uint32_t& frame) override
    {
        if (! alive.load())
            return false;
        frame = jack_last_frame_time (client);
        return true;
    }

    double sampleRate() override { return jack_get_sample_rate (client); }

    // The frame a message stamped with a time on the timeline is meant for,
    // or that of now for a negative time, plus the output latency.
    jack_nframes_t dueFrame (double time)
    {
        const double rate = jack_get_sample_rate (client);
        const auto latency = jack_get_buffer_size (client) + static_cast<jack_nframes_t> (std::lround (JackMidiBackend::safetyMarginSeconds * rate));
        std::uint32_t frame = 0;
        if (time >= 0.0 && timeline::toFrame (*this, time, frame))
            return frame + latency;
        if (! frameNow (frame))
            frame = jack_frame_time (client);
        const auto ahead = time >= 0.0 ? std::lround ((time - timeline::now()) * rate) : 0L;
        return frame + static_cast<jack_nframes_t> (std::max (0L, ahead)) + latency;
    }

    static void shutdown (void* arg)
    {
        static_cast<Session*> (arg)->alive.store (false);
    }

    // On JACK's notification thread: the set of ports or their names changed.
    static void graphChanged (void* arg)
    {
        static_cast<Session*> (arg)->graphVersion.fetch_add (1, std::memory_order_release);
    }

    static void portRegistered (jack_port_id_t, int, void* arg) { graphChanged (arg); }
    static void portRenamed (jack_port_id_t, const char*, const char*, void* arg) { graphChanged (arg); }

    // On JACK's notification thread: a connection of one of our ports came
    // or went (a peer that closes loses its connections first).
    static void portConnected (jack_port_id_t a, jack_port_id_t b, int connect, void* arg)
    {
        auto& s = *static_cast<Session*> (arg);
        const auto* portA = jack_port_by_id (s.client, a);
        const auto* portB = jack_port_by_id (s.client, b);
        const std::lock_guard<std::mutex> lock (s.linksLock);
        for (auto* link : s.links)
            if (link->port == portA || link->port == portB)
                link->connected.store (connect != 0, std::memory_order_release);
    }

    void watch (PortLink& link)
    {
        const std::lock_guard<std::mutex> lock (linksLock);
        links.push_back (&link);
    }

    void unwatch (PortLink& link)
    {
        const std::lock_guard<std::mutex> lock (linksLock);
        links.erase (std::remove (links.begin(), links.end(), &link), links.end());
    }

    // Asks the graph whether the link still reaches its device (and so
    // corrects what the callbacks said); false once the server has gone.
    bool reaches (PortLink& link)
    {
        const bool reached = alive.load() && jack_port_connected_to (link.port, link.device.c_str()) != 0;
        link.connected.store (reached, std::memory_order_release);
        return reached;
    }

    template <typename State>
    static bool attach (std::array<std::atomic<State*>, maxPortsPerDirection>& slots, State* state)
    {
        for (auto& slot : slots)
        {
            State* expected = nullptr;
            if (slot.compare_exchange_strong (expected, state, std::memory_order_acq_rel))
                return true;
        }
        return false;
    }

    // Takes the state out of the process callback and waits until no cycle
    // can still be using it. False when the server stalled: the caller must
    // then leave the state alive.
    template <typename State>
    bool detach (std::array<std::atomic<State*>, maxPortsPerDirection>& slots, State* state)
    {
        for (auto& slot : slots)
        {
            State* expected = state;
            slot.compare_exchange_strong (expected, nullptr, std::memory_order_acq_rel);
        }
        const auto start = cycles.load (std::memory_order_acquire);
        for (int waited = 0; waited < detachTimeoutMs; ++waited)
        {
            if (! alive.load() || cycles.load (std::memory_order_acquire) - start >= 2)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return false;
    }

    // Registers a port of ours named after the label (made unique when the
    // label is taken), connects it with the device's port and watches the
    // connection.
    bool registerAndConnect (PortLink& link, const juce::String& label, const juce::String& device, bool output)
    {
        link.device = device.toStdString();
        link.port = registerAndConnect (label, device, output);
        if (link.port == nullptr)
            return false;
        watch (link);
        return true;
    }

    jack_port_t* registerAndConnect (const juce::String& label, const juce::String& device, bool output)
    {
        jack_port_t* port = nullptr;
        for (int n = 1; port == nullptr && n <= maxPortsPerDirection * 2; ++n)
        {
            const auto name = n == 1 ? label : label + " " + juce::String (n);
            port = jack_port_register (client, name.toRawUTF8(), JACK_DEFAULT_MIDI_TYPE,
                                       output ? JackPortIsOutput : JackPortIsInput, 0);
        }
        if (port == nullptr)
            return nullptr;

        const char* ours = jack_port_name (port);
        const int result = output ? jack_connect (client, ours, device.toRawUTF8())
                                  : jack_connect (client, device.toRawUTF8(), ours);
        if (result != 0 && result != EEXIST)
        {
            jack_port_unregister (client, port);
            return nullptr;
        }
        return port;
    }

    void unregister (PortLink& link)
    {
        unwatch (link);
        if (alive.load())
            jack_port_unregister (client, link.port);
    }

    jack_client_t* const client;
    std::atomic<bool> alive { true };
    std::atomic<std::uint32_t> cycles { 0 };
    std::atomic<std::uint32_t> cycleVersion { 0 }; // odd while the two below are written
    std::atomic<jack_nframes_t> seenCycleFrame { 0 };
    std::atomic<jack_time_t> seenCycleUsecs { 0 };
    std::atomic<std::uint32_t> graphVersion { 0 };
    std::array<std::atomic<OutputState*>, maxPortsPerDirection> outputs {};
    std::array<std::atomic<InputState*>, maxPortsPerDirection> inputs {};
    std::mutex linksLock; // never taken by the process callback
    std::vector<PortLink*> links;
};

namespace
{
using Session = JackMidiBackend::Session;

class JackOutputPort final : public MidiOutputPort
{
public:
    JackOutputPort (std::shared_ptr<Session> s, std::unique_ptr<OutputState> st)
        : session (std::move (s)), state (std::move (st)) {}

    ~JackOutputPort() override
    {
        // What was sent last (the silence before a close, the panic at
        // shut-down) still goes out before the port does.
        for (int waited = 0; waited < drainTimeoutMs && session->alive.load() && state->ring.readable() > 0; ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        // Disconnected while the process callback still clears its buffer
        // every cycle: a buffer left as it was would be read again and again.
        if (session->alive.load())
            jack_port_disconnect (session->client, state->port);

        if (! session->detach (session->outputs, state.get()))
        {
            session->unwatch (*state);
            static_cast<void> (state.release()); // a stalled cycle may still hold it
            return;
        }
        session->unregister (*state);
    }

    bool send (const juce::MidiMessage& message, double time) override
    {
        if (! session->alive.load() || ! state->connected.load (std::memory_order_acquire))
            return false;
        const OutHeader header { session->dueFrame (time), static_cast<std::uint32_t> (message.getRawDataSize()) };
        const juce::SpinLock::ScopedLockType sl (writerLock);
        return state->ring.write (&header, sizeof header, message.getRawData(), header.size);
    }

    bool reachesDevice() override { return session->reaches (*state); }

private:
    std::shared_ptr<Session> session;
    std::unique_ptr<OutputState> state;
    juce::SpinLock writerLock; // senders on several threads take turns; the process thread never does
};

class JackInputPort final : public MidiInputPort
{
public:
    JackInputPort (std::shared_ptr<Session> s, std::unique_ptr<InputState> st, juce::String source, MidiInputSink& k)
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
            attached = Session::attach (session->inputs, state.get());
    }

    void stop() override
    {
        if (attached)
        {
            detached = session->detach (session->inputs, state.get());
            attached = false;
        }
    }

    bool reachesDevice() override { return session->reaches (*state); }

private:
    void readLoop()
    {
        std::vector<std::uint8_t> bytes;
        while (! finished.load())
        {
            // Woken by the process callback when something came, and once
            // more to finish.
            sem_wait (&state->wake);

            std::uint32_t size = 0;
            while (state->ring.peek (&size, sizeof size) && state->ring.readable() >= sizeof size + size)
            {
                bytes.resize (size);
                state->ring.read (nullptr, sizeof size);
                state->ring.read (bytes.data(), size);
                sink.handleIncomingMidiMessage (sourceName, juce::MidiMessage (bytes.data(), static_cast<int> (size),
                                                                               hiResSeconds()));
            }
        }
    }

    std::shared_ptr<Session> session;
    std::unique_ptr<InputState> state;
    juce::String sourceName;
    MidiInputSink& sink;
    std::thread reader;
    std::atomic<bool> finished { false };
    bool attached = false;
    bool detached = true;
};
} // namespace

JackMidiBackend::JackMidiBackend (juce::String name) : clientName (std::move (name))
{
    // No server is a normal state here: keep libjack from reporting it.
    jack_set_error_function (ignoreJackMessage);
    jack_set_info_function (ignoreJackMessage);
}

JackMidiBackend::~JackMidiBackend() = default;

bool JackMidiBackend::connectToServer()
{
    if (session != nullptr && ! session->alive.load())
        session.reset();
    if (session != nullptr)
        return true;

    // A failed attempt costs a few milliseconds of the message thread: one
    // per poll (which lists both directions) is enough.
    const auto now = juce::Time::getMillisecondCounter();
    if (lastFailedAttempt != 0 && now - lastFailedAttempt < retryIntervalMs)
        return false;

    jack_status_t status {};
    auto* client = jack_client_open (clientName.toRawUTF8(), JackNoStartServer, &status);
    if (client == nullptr)
    {
        lastFailedAttempt = std::max (now, 1u);
        return false;
    }
    lastFailedAttempt = 0;
    auto s = std::make_shared<Session> (client);
    if (jack_activate (client) != 0)
        return false;
    timeline::setFrameSource (s.get());
    session = std::move (s);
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
    const auto version = session->graphVersion.load (std::memory_order_acquire);
    if (listing.valid && listing.graphVersion == version)
        return listing.devices;

    juce::Array<juce::MidiDeviceInfo> devices;

    // Our inputs read other clients' outputs, and the other way round.
    const auto flags = direction == MidiDirection::input ? JackPortIsOutput : JackPortIsInput;
    const auto ownPrefix = juce::String (jack_get_client_name (session->client)) + ":";
    if (const char** ports = jack_get_ports (session->client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags))
    {
        for (const char** p = ports; *p != nullptr; ++p)
        {
            const auto name = juce::String::fromUTF8 (*p);
            if (! name.startsWith (ownPrefix))
                devices.add ({ name, name });
        }
        jack_free (ports);
    }
    listing = { true, version, devices };
    return devices;
}

std::unique_ptr<MidiInputPort> JackMidiBackend::openInput (const juce::MidiDeviceInfo& device,
                                                           const juce::String& portLabel, MidiInputSink& sink)
{
    if (! connectToServer())
        return nullptr;
    auto state = std::make_unique<InputState>();
    if (! session->registerAndConnect (*state, portLabel, device.identifier, false))
        return nullptr;
    return std::make_unique<JackInputPort> (session, std::move (state), device.name, sink);
}

std::unique_ptr<MidiOutputPort> JackMidiBackend::openOutput (const juce::MidiDeviceInfo& device,
                                                             const juce::String& portLabel)
{
    if (! connectToServer())
        return nullptr;
    auto state = std::make_unique<OutputState>();
    if (! session->registerAndConnect (*state, portLabel, device.identifier, true))
        return nullptr;
    if (! Session::attach (session->outputs, state.get()))
    {
        session->unregister (*state);
        return nullptr;
    }
    return std::make_unique<JackOutputPort> (session, std::move (state));
}

#endif
