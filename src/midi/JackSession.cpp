#include "midi/JackSession.h"

#if VELKA_HAS_JACK

#include "engine/MidiStatus.h"
#include "midi/ChannelSilence.h"

#include <jack/midiport.h>
#include <jack/thread.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

namespace
{
const char* const defaultClientName = "Velka";
constexpr int detachTimeoutMs = 500;
// How many periods the frame estimate runs on past the last cycle seen.
constexpr double stalledPeriods = 4.0;
// How far from the last cycle's start the due frame of a note-on still
// queued can be: later than 10 s (at 48 kHz) it is one from long ago whose
// frame count has since wrapped; earlier than a second, one stamped that
// late by its sender.
constexpr std::int32_t queuedAheadFrames = 480000;
constexpr std::int32_t queuedLateFrames = 48000;

void ignoreJackMessage (const char*) {}

std::mutex currentLock;
std::weak_ptr<JackSession> current;
std::string clientName = defaultClientName; // under currentLock

// Under currentLock.
std::shared_ptr<JackSession> liveCurrentSession()
{
    auto session = current.lock();
    return session != nullptr && session->isAlive() ? session : nullptr;
}

// Writes what was sent for now at the cycle's first frame, in order; what
// does not fit the buffer waits for the next cycle.
void writeNowEvents (JackMidiOutput& out, void* buffer)
{
    JackNowHeader header {};
    while (out.nowRing.peek (&header, sizeof header) && out.nowRing.readable() >= sizeof header + header.size)
    {
        if (auto* destination = jack_midi_event_reserve (buffer, 0, header.size))
        {
            out.nowRing.read (nullptr, sizeof header);
            out.nowRing.read (destination, header.size);
            continue;
        }
        if (jack_midi_get_event_count (buffer) > 0)
            return;
        out.nowRing.read (nullptr, sizeof header + header.size); // can never fit a buffer
    }
}

// Writes the notes of live key presses from `next` on that are due at
// `limit` or before, each at its own frame unless something went out later
// already; false when the buffer is full.
bool writeLiveNotes (JackMidiOutput& out, void* buffer, std::size_t& next, jack_nframes_t limit, jack_nframes_t& lastOffset)
{
    for (; next < out.liveNoteCount && out.liveNotes[next].offset <= limit; ++next)
    {
        const auto& note = out.liveNotes[next];
        const auto offset = std::max (lastOffset, note.offset);
        if (jack_midi_event_write (buffer, offset, note.bytes.data(), note.bytes.size()) != 0)
            return false;
        lastOffset = offset;
    }
    return true;
}

// Keeps the live notes the buffer had no room for, for the first frame of
// the next cycle.
void keepUnwrittenLiveNotes (JackMidiOutput& out, std::size_t written)
{
    std::size_t kept = 0;
    for (auto k = written; k < out.liveNoteCount; ++k)
        out.liveNotes[kept++] = { 0, out.liveNotes[k].bytes };
    out.liveNoteCount = kept;
}

// Marks the messages before the withdrawal at `end` (a ring offset) that it
// takes back.
void applyWithdrawal (ByteRing& ring, std::size_t end, jack_nframes_t fromFrame, const MidiWithdrawal& what)
{
    JackOutHeader header {};
    std::uint8_t bytes[3] {};
    for (std::size_t at = 0; at < end; at += sizeof header + header.size)
    {
        ring.peek (&header, sizeof header, at);
        if (header.kind != JackOutHeader::message || static_cast<std::int32_t> (header.dueFrame - fromFrame) < 0)
            continue;
        const auto size = std::min<std::uint32_t> (header.size, sizeof bytes);
        ring.peek (bytes, size, at + sizeof header);
        if (! what.matches (bytes, size))
            continue;
        header.kind = JackOutHeader::withdrawn;
        ring.rewrite (&header, sizeof header, at);
    }
}

// Applies every withdrawal among the first `queued` bytes of the ring. One
// met again in a later cycle is applied again, which changes nothing.
void applyWithdrawals (ByteRing& ring, std::size_t queued)
{
    JackOutHeader header {};
    for (std::size_t at = 0; at < queued && ring.peek (&header, sizeof header, at); at += sizeof header + header.size)
    {
        MidiWithdrawal what;
        if (header.kind == JackOutHeader::withdrawal && ring.peek (&what, sizeof what, at + sizeof header))
            applyWithdrawal (ring, at, header.dueFrame, what);
    }
}

// The cycle of an output that is ending: the silence once, then nothing.
void writeEnding (JackMidiOutput& out, void* buffer)
{
    if (out.ending.load (std::memory_order_acquire) != JackMidiOutput::Ending::silenceAsked)
        return;
    for (const auto& message : channelSilence)
    {
        auto* destination = jack_midi_event_reserve (buffer, 0, message.size());
        if (destination == nullptr)
            return;
        std::copy (message.begin(), message.end(), destination);
    }
    out.ending.store (JackMidiOutput::Ending::silenced, std::memory_order_release);
}

// Writes what is due in this cycle, of the records queued when the cycle
// looked for withdrawals: one queued meanwhile is looked at in the next
// cycle, before anything queued after that look goes out. A Stop heard in
// this cycle takes back what is due from its frame on.
void writeDueEvents (JackMidiOutput& out, jack_client_t* client, jack_nframes_t frames,
                     const std::optional<jack_nframes_t>& stopFrame)
{
    void* buffer = jack_port_get_buffer (out.port, frames);
    jack_midi_clear_buffer (buffer);
    if (out.ending.load (std::memory_order_acquire) != JackMidiOutput::Ending::none)
    {
        writeEnding (out, buffer);
        return;
    }
    writeNowEvents (out, buffer);
    const jack_nframes_t cycleStart = jack_last_frame_time (client);
    jack_nframes_t lastOffset = 0;
    std::size_t queued = out.ring.readable();
    applyWithdrawals (out.ring, queued);
    if (stopFrame && out.takenBackByStop.load (std::memory_order_relaxed))
        applyWithdrawal (out.ring, queued, *stopFrame, {});

    std::size_t live = 0;
    bool room = true;
    JackOutHeader header {};
    for (; out.ring.peek (&header, sizeof header) && queued >= sizeof header + header.size;
         queued -= sizeof header + header.size)
    {
        if (header.kind != JackOutHeader::message)
        {
            out.ring.read (nullptr, sizeof header + header.size);
            continue;
        }
        const auto relative = static_cast<std::int32_t> (header.dueFrame - cycleStart);
        if (relative >= static_cast<std::int32_t> (frames))
            break; // belongs to a later cycle
        const auto offset = relative < 0 ? lastOffset
                                         : std::max (lastOffset, static_cast<jack_nframes_t> (relative));
        room = writeLiveNotes (out, buffer, live, offset, lastOffset);
        if (! room)
            break;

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
    if (room)
        writeLiveNotes (out, buffer, live, frames, lastOffset);
    keepUnwrittenLiveNotes (out, live);
}

// Queues what the input heard in this cycle, each message with what the
// live keys made of it: a key press they sound goes out on the live output
// (null: none) at the frame it was heard. Notes the frame of the first
// Stop heard on an input whose Stop takes back what is queued.
void readEvents (JackMidiInput& in, std::size_t place, jack_client_t* client, jack_nframes_t frames,
                 std::optional<jack_nframes_t>& stopFrame, LiveKeyJudge& liveKeys, JackMidiOutput* liveOutput)
{
    void* buffer = jack_port_get_buffer (in.port, frames);
    const jack_nframes_t cycleStart = jack_last_frame_time (client);
    const auto count = jack_midi_get_event_count (buffer);
    const bool stopTakesBack = in.stopTakesBack.load (std::memory_order_relaxed);
    const auto source = in.liveSource.load (std::memory_order_relaxed);
    liveKeys.noteInput (place, source, &in);
    bool queued = false;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        jack_midi_event_t event;
        if (jack_midi_event_get (&event, buffer, i) != 0 || event.size == 0)
            continue;
        JackInHeader header { cycleStart + event.time, static_cast<std::uint32_t> (event.size), {} };
        if (source != LiveSource::none)
        {
            const bool room = liveOutput != nullptr && liveOutput->roomForLivePress();
            const auto verdict = liveKeys.judge (place, source, &in, event.buffer, event.size, liveOutput, room);
            header.mark = verdict.mark;
            for (std::uint8_t k = 0; k < verdict.count; ++k)
                liveOutput->addLiveNote (event.time, verdict.messages[k]);
        }
        queued = in.ring.write (&header, sizeof header, event.buffer, event.size) || queued;
        if (stopTakesBack && ! stopFrame && event.buffer[0] == midistatus::stopMessage)
            stopFrame = header.frame;
    }
    if (queued)
        sem_post (&in.wake);
}
} // namespace

void JackMidiOutput::addLiveNote (jack_nframes_t offset, const std::array<std::uint8_t, 3>& bytes)
{
    if (liveNoteCount == liveNoteCapacity)
        return;
    auto at = liveNoteCount++;
    for (; at > 0 && liveNotes[at - 1].offset > offset; --at)
        liveNotes[at] = liveNotes[at - 1];
    liveNotes[at] = { offset, bytes };
}

bool JackMidiOutput::withdraw (jack_nframes_t fromFrame, const MidiWithdrawal& what)
{
    const JackOutHeader header { fromFrame, sizeof what, JackOutHeader::withdrawal };
    return ring.write (&header, sizeof header, &what, sizeof what);
}

bool JackMidiOutput::sendAt (jack_nframes_t dueFrame, const std::uint8_t* bytes, std::uint32_t size)
{
    const JackOutHeader header { dueFrame, size };
    if (! ring.write (&header, sizeof header, bytes, size))
        return false;
    if (size == 3 && (bytes[0] & 0xF0) == 0x90 && bytes[2] != 0)
        noteOnDue[(bytes[0] & 0x0Fu) * 128u + (bytes[1] & 0x7Fu)] = dueFrame;
    return true;
}

bool JackMidiOutput::sendNow (const std::uint8_t* bytes, std::uint32_t size, jack_nframes_t lastCycleStart)
{
    const int kind = size == 3 ? bytes[0] & 0xF0 : 0;
    if (kind == 0x80 || (kind == 0x90 && bytes[2] == 0))
    {
        const auto due = noteOnDue[(bytes[0] & 0x0Fu) * 128u + (bytes[1] & 0x7Fu)];
        const auto ahead = static_cast<std::int32_t> (due - lastCycleStart);
        const auto channel = static_cast<std::int8_t> (bytes[0] & 0x0F);
        const auto note = static_cast<std::int8_t> (bytes[1] & 0x7F);
        if (ahead > -queuedLateFrames && ahead < queuedAheadFrames
            && ! withdraw (lastCycleStart - queuedLateFrames, { true, false, channel, note }))
            return false;
    }
    const JackNowHeader header { size };
    return nowRing.write (&header, sizeof header, bytes, size);
}

std::shared_ptr<JackSession> JackSession::existing()
{
    const std::lock_guard<std::mutex> guard (currentLock);
    return liveCurrentSession();
}

void JackSession::setClientName (const std::string& name)
{
    const std::lock_guard<std::mutex> guard (currentLock);
    clientName = name.empty() ? defaultClientName : name;
}

std::shared_ptr<JackSession> JackSession::connect()
{
    const std::lock_guard<std::mutex> guard (currentLock);
    if (auto session = liveCurrentSession())
        return session;

    // No server is a normal state here: keep libjack from reporting it.
    jack_set_error_function (ignoreJackMessage);
    jack_set_info_function (ignoreJackMessage);
    jack_status_t status {};
    auto* client = jack_client_open (clientName.c_str(), JackNoStartServer, &status);
    if (client == nullptr)
        return nullptr;
    auto session = std::make_shared<JackSession> (client);
    if (jack_activate (client) != 0)
        return nullptr;
    timeline::setFrameSource (session.get());
    current = session;
    return session;
}

JackSession::JackSession (jack_client_t* c) : client (c)
{
    jack_set_process_callback (client, process, this);
    jack_set_buffer_size_callback (client, periodChanged, this);
    jack_set_port_connect_callback (client, portConnected, this);
    jack_set_port_registration_callback (client, portRegistered, this);
    jack_set_port_rename_callback (client, portRenamed, this);
    jack_on_shutdown (client, shutdown, this);
}

JackSession::~JackSession()
{
    timeline::releaseFrameSource (this);
    if (alive.load())
        jack_client_close (client);
}

int JackSession::process (jack_nframes_t frames, void* arg)
{
    auto& s = *static_cast<JackSession*> (arg);
    s.noteCycleStart();
    for (auto& slot : s.leadWork)
        if (auto* work = slot.load (std::memory_order_acquire))
            work->process (frames);
    // The inputs first: a Stop heard now still holds back what this cycle
    // would write after it, and a key press sounds in this cycle.
    std::optional<jack_nframes_t> stopFrame;
    s.liveKeys.beginCycle (liveKeyBoard().read());
    auto* liveOutput = s.liveOutput.load (std::memory_order_acquire);
    if (liveOutput != nullptr && ! liveOutput->connected.load (std::memory_order_acquire))
        liveOutput = nullptr;
    const auto endNow = [liveOutput] (const std::array<std::uint8_t, 3>& noteOff) { liveOutput->addLiveNote (0, noteOff); };
    s.liveKeys.endNotesOfOldDecoding (liveOutput, endNow);
    for (std::size_t place = 0; place < s.inputs.size(); ++place)
        if (auto* in = s.inputs[place].load (std::memory_order_acquire))
            readEvents (*in, place, s.client, frames, stopFrame, s.liveKeys, liveOutput);
    s.liveKeys.endOrphans (liveOutput, endNow);
    for (auto& slot : s.outputs)
        if (auto* out = slot.load (std::memory_order_acquire))
            writeDueEvents (*out, s.client, frames, stopFrame);
    for (auto& slot : s.cycleWork)
        if (auto* work = slot.load (std::memory_order_acquire))
            work->process (frames);
    s.cycles.fetch_add (1, std::memory_order_release);
    return 0;
}

int JackSession::periodChanged (jack_nframes_t frames, void* arg)
{
    auto& s = *static_cast<JackSession*> (arg);
    const std::lock_guard<std::mutex> lock (s.cycleWorkLock);
    for (auto* slots : { &s.leadWork, &s.cycleWork })
        for (auto& slot : *slots)
            if (auto* work = slot.load (std::memory_order_acquire))
                work->periodChanged (frames);
    return 0;
}

// The frame that plays now: the first frame of the running cycle, as our
// process callback last saw it, plus the time since, or JACK's own estimate
// where that is ahead of ours by at most a period. JACK's estimate
// (jack_frame_time) follows a filter that can lag the cycles by more than
// the output latency after the server was late; ours lags by the time our
// callback took to be woken, which JACK's makes up for. After the server
// stood still JACK's runs ahead of the cycles by many periods for a second
// or two: then ours holds, or every message stamped "now" would wait that
// much longer. A server that skips a cycle keeps counting frames with the
// time, so ours runs on for a few periods; one that stalls holds its frames,
// and the timeline waits for them once past.
bool JackSession::frameNow (std::uint32_t& frame)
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
    const auto jacksAhead = static_cast<std::int32_t> (jacks - ours);
    frame = jacksAhead > 0 && jacksAhead <= static_cast<std::int32_t> (jack_get_buffer_size (client)) ? jacks : ours;
    return true;
}

// Process thread: publishes the cycle's first frame and the time we saw it
// start, into the slot that readers are not pointed at.
void JackSession::noteCycleStart()
{
    const auto version = cycleVersion.load() + 1;
    auto& slot = seenCycles[version % 2];
    slot.frame.store (jack_last_frame_time (client));
    slot.usecs.store (jack_get_time());
    cycleVersion.store (version);
}

// False before the first cycle. Never waits for the process thread: it
// reads again only when a whole new cycle was published meanwhile.
bool JackSession::lastCycleStart (jack_nframes_t& frame, jack_time_t& usecs) const
{
    for (;;)
    {
        const auto version = cycleVersion.load();
        if (version == 0)
            return false;
        const auto& slot = seenCycles[version % 2];
        frame = slot.frame.load();
        usecs = slot.usecs.load();
        if (cycleVersion.load() == version)
            return true;
    }
}

bool JackSession::cycleStartFrame (std::uint32_t& frame)
{
    if (! alive.load())
        return false;
    frame = jack_last_frame_time (client);
    return true;
}

bool JackSession::raiseToClientPriority()
{
    if (! alive.load() || jack_is_realtime (client) == 0)
        return false;
    const int priority = std::max (1, jack_client_real_time_priority (client) - 1);
    return jack_acquire_real_time_scheduling (pthread_self(), priority) == 0;
}

double JackSession::outputLatencySeconds() const
{
    const double rate = jack_get_sample_rate (client);
    return (jack_get_buffer_size (client) + std::lround (safetyMarginSeconds * rate)) / rate;
}

jack_nframes_t JackSession::dueFrame (double time)
{
    const double rate = jack_get_sample_rate (client);
    const auto latency = outputLatencyFrames (jack_get_buffer_size (client), rate);
    std::uint32_t frame = 0;
    if (time >= 0.0 && timeline::toFrame (*this, time, frame))
        return frame + latency;
    if (! frameNow (frame))
        frame = jack_frame_time (client);
    const auto ahead = time >= 0.0 ? std::lround ((time - timeline::now()) * rate) : 0L;
    return frame + static_cast<jack_nframes_t> (std::max (0L, ahead)) + latency;
}

juce::StringArray JackSession::otherPorts (const char* type, unsigned long flags) const
{
    juce::StringArray names;
    if (! alive.load())
        return names;
    const auto ownPrefix = juce::String::fromUTF8 (jack_get_client_name (client)) + ":";
    if (const char** ports = jack_get_ports (client, nullptr, type, flags))
    {
        for (const char** p = ports; *p != nullptr; ++p)
            if (const auto name = juce::String::fromUTF8 (*p); ! name.startsWith (ownPrefix))
                names.add (name);
        jack_free (ports);
    }
    return names;
}

void JackSession::shutdown (void* arg)
{
    static_cast<JackSession*> (arg)->alive.store (false);
}

// On JACK's notification thread: the set of ports or their names changed.
void JackSession::graphChanged (void* arg)
{
    static_cast<JackSession*> (arg)->graphVersion.fetch_add (1, std::memory_order_release);
}

void JackSession::portRegistered (jack_port_id_t, int, void* arg) { graphChanged (arg); }
void JackSession::portRenamed (jack_port_id_t, const char*, const char*, void* arg) { graphChanged (arg); }

// On JACK's notification thread: a connection of one of our ports came or
// went (a peer that closes loses its connections first).
void JackSession::portConnected (jack_port_id_t a, jack_port_id_t b, int connect, void* arg)
{
    auto& s = *static_cast<JackSession*> (arg);
    const auto* portA = jack_port_by_id (s.client, a);
    const auto* portB = jack_port_by_id (s.client, b);
    const std::lock_guard<std::mutex> lock (s.linksLock);
    for (auto* link : s.links)
        if (link->port == portA || link->port == portB)
            link->connected.store (connect != 0, std::memory_order_release);
}

void JackSession::unwatch (JackPortLink& link)
{
    const std::lock_guard<std::mutex> lock (linksLock);
    links.erase (std::remove (links.begin(), links.end(), &link), links.end());
}

bool JackSession::reaches (JackPortLink& link)
{
    const bool reached = alive.load() && jack_port_connected_to (link.port, link.device.c_str()) != 0;
    link.connected.store (reached, std::memory_order_release);
    return reached;
}

template <typename State, std::size_t size>
bool JackSession::attachTo (Slots<State, size>& slots, State* state)
{
    for (auto& slot : slots)
    {
        State* expected = nullptr;
        if (slot.compare_exchange_strong (expected, state, std::memory_order_acq_rel))
            return true;
    }
    return false;
}

template <typename State, std::size_t size>
void JackSession::clear (Slots<State, size>& slots, State* state)
{
    for (auto& slot : slots)
    {
        State* expected = state;
        slot.compare_exchange_strong (expected, nullptr, std::memory_order_acq_rel);
    }
}

bool JackSession::waitOutRunningCycle()
{
    const auto start = cycles.load (std::memory_order_acquire);
    for (int waited = 0; waited < detachTimeoutMs; ++waited)
    {
        if (! alive.load() || cycles.load (std::memory_order_acquire) - start >= 2)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return false;
}

bool JackSession::attach (JackMidiOutput& output) { return attachTo (outputs, &output); }
bool JackSession::attach (JackMidiInput& input) { return attachTo (inputs, &input); }
bool JackSession::attach (JackCycleWork& work, Place place)
{
    const std::lock_guard<std::mutex> lock (cycleWorkLock);
    return attachTo (place == Place::beforeMidi ? leadWork : cycleWork, &work);
}

void JackSession::setLiveOutput (JackMidiOutput& output, bool carries)
{
    if (carries)
    {
        liveOutput.store (&output, std::memory_order_release);
        return;
    }
    auto* expected = &output;
    liveOutput.compare_exchange_strong (expected, nullptr, std::memory_order_acq_rel);
}

bool JackSession::detach (JackMidiOutput& output)
{
    setLiveOutput (output, false);
    clear (outputs, &output);
    return waitOutRunningCycle();
}

bool JackSession::detach (JackMidiInput& input)
{
    clear (inputs, &input);
    return waitOutRunningCycle();
}

bool JackSession::detach (JackCycleWork& work)
{
    {
        const std::lock_guard<std::mutex> lock (cycleWorkLock);
        clear (leadWork, &work);
        clear (cycleWork, &work);
    }
    return waitOutRunningCycle();
}

bool JackSession::registerAndConnect (JackPortLink& link, const juce::String& label, const juce::String& device, bool output)
{
    link.device = device.toStdString();
    link.port = registerAndConnect (label, device, output);
    if (link.port == nullptr)
        return false;
    const std::lock_guard<std::mutex> lock (linksLock);
    links.push_back (&link);
    return true;
}

jack_port_t* JackSession::registerAndConnect (const juce::String& label, const juce::String& device, bool output)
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

void JackSession::unregister (JackPortLink& link)
{
    unwatch (link);
    if (alive.load())
        jack_port_unregister (client, link.port);
}

#endif
