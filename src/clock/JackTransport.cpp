#include "clock/JackTransport.h"

#if VELKA_HAS_JACK

#include "engine/Host.h"
#include "engine/SequenceData.h"
#include "engine/SyncSource.h"
#include "midi/JackSession.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
constexpr double beatsPerBar = 4.0;
constexpr double beatType = 4.0;
constexpr double ticksPerBeat = 1920.0;

// The session whose transport requests go to; a client is never closed
// while its server runs, so a request that read it just before it changed
// still reaches a live one or a dead one that ignores it.
std::atomic<JackSession*> requestSession { nullptr };

// A start that follows a locate waits this many cycles, so that the
// transport's clients see it stand at its new place before it rolls (a
// client such as jack_midi_clock sends no Start or Continue for a transport
// that rolls off in the cycle it was located in).
constexpr int cyclesFromLocateToStart = 2;
// A start asked for in one cycle has the transport rolling this many cycles
// later (the cycle after it starts, the next one rolls; measured on JACK 2
// with no slow-sync client).
constexpr int startingCycles = 2;
std::atomic<int> cyclesUntilStart { 0 };

double ourTempo()
{
    return std::max (1.0, static_cast<double> (bpm.load (std::memory_order_relaxed)));
}
} // namespace

// When a tick asks for the start, the transport is located so that it
// stands where the tick's music is when it rolls: the tick is heard at its
// frame, and the transport rolls a known number of cycles after the locate.
void startJackTransport (double quarters)
{
    auto* session = requestSession.load (std::memory_order_acquire);
    if (session == nullptr)
        return;
    auto* client = session->client;
    if (quarters < 0.0)
    {
        jack_transport_start (client);
        return;
    }
    double frame = quarters * 60.0 / ourTempo() * jack_get_sample_rate (client);
    if (const double stamp = scheduledTickTime(); stamp >= 0.0)
    {
        const jack_nframes_t rollsAt = jack_last_frame_time (client) + (cyclesFromLocateToStart + startingCycles) * jack_get_buffer_size (client);
        frame += static_cast<std::int32_t> (rollsAt - session->dueFrame (stamp));
    }
    jack_transport_locate (client, static_cast<jack_nframes_t> (std::llround (std::max (0.0, frame))));
    cyclesUntilStart.store (cyclesFromLocateToStart, std::memory_order_release);
}

void stopJackTransport()
{
    cyclesUntilStart.store (0, std::memory_order_release);
    if (auto* session = requestSession.load (std::memory_order_acquire))
        jack_transport_stop (session->client);
}

JackTransport::~JackTransport()
{
    use (nullptr, false);
}

void JackTransport::use (JackSession* next, bool previousAlive)
{
    jack_client_t* const nextClient = next != nullptr ? next->client : nullptr;
    if (nextClient == client)
        return;
    if (master && previousAlive)
        jack_release_timebase (client);
    master = false;
    client = nextClient;
    requestSession.store (next, std::memory_order_release);
    const std::lock_guard<std::mutex> lock (pendingLock);
    hasPending = false;
}

void JackTransport::pass()
{
    const bool lead = leadsServerTransport();
    if (client == nullptr)
    {
        noteTimebaseLead (TimebaseLead::noServer);
    }
    else if (lead && ! master)
    {
        // Conditional: a master that is there keeps its place.
        counting.store (false, std::memory_order_relaxed);
        master = jack_set_timebase_callback (client, 1, timebase, this) == 0;
        noteTimebaseLead (master ? TimebaseLead::held : TimebaseLead::refused);
    }
    else if (! lead && master)
    {
        jack_release_timebase (client);
        master = false;
        noteTimebaseLead (TimebaseLead::noServer);
    }

    TransportSnapshot snapshot;
    {
        const std::lock_guard<std::mutex> lock (pendingLock);
        if (! hasPending)
            return;
        snapshot = pending;
        hasPending = false;
    }
    followJackTransport (snapshot, false);
}

TransportSnapshot JackTransport::read (jack_nframes_t frames, double frameTime) const
{
    jack_position_t position {};
    const auto state = jack_transport_query (client, &position);
    TransportSnapshot s;
    s.rolling = state == JackTransportRolling;
    s.frame = position.frame;
    s.sampleRate = position.frame_rate > 0 ? static_cast<double> (position.frame_rate) : jack_get_sample_rate (client);
    s.frameTime = frameTime;
    s.cycleFrames = frames;
    s.hasBbt = (position.valid & JackPositionBBT) != 0;
    if (s.hasBbt)
    {
        s.bar = position.bar;
        s.beat = position.beat;
        s.tick = position.tick;
        s.ticksPerBeat = position.ticks_per_beat;
        s.beatsPerBar = position.beats_per_bar;
        s.beatType = position.beat_type;
        s.beatsPerMinute = position.beats_per_minute;
    }
    if ((position.valid & JackBBTFrameOffset) != 0)
        s.bbtOffset = position.bbt_offset;
    return s;
}

void JackTransport::cycle()
{
    int left = cyclesUntilStart.load (std::memory_order_acquire);
    if (left <= 0 || ! cyclesUntilStart.compare_exchange_strong (left, left - 1, std::memory_order_acq_rel))
        return;
    if (left == 1)
        jack_transport_start (client);
}

void JackTransport::keepForPass (const TransportSnapshot& snapshot)
{
    const std::unique_lock<std::mutex> lock (pendingLock, std::try_to_lock);
    if (! lock.owns_lock())
        return;
    pending = snapshot;
    hasPending = true;
}

void JackTransport::timebase (jack_transport_state_t, jack_nframes_t, jack_position_t* position, int newPosition, void* arg)
{
    static_cast<JackTransport*> (arg)->fill (*position, newPosition != 0);
}

// The process thread. The count is carried on from its last anchor at the
// tempo it had, and anchored afresh at a tempo change, so a new tempo does
// not move the bar count; a locate counts from the frame.
void JackTransport::fill (jack_position_t& position, bool newPosition)
{
    const double rate = position.frame_rate > 0 ? static_cast<double> (position.frame_rate) : 48000.0;
    const double tempo = ourTempo();
    const auto since = [&] { return static_cast<double> (static_cast<std::int32_t> (position.frame - countFrame)) / rate; };
    if (newPosition || ! counting.load (std::memory_order_relaxed))
    {
        countBeats = position.frame / rate * tempo / 60.0;
        countFrame = position.frame;
        countTempo = tempo;
        counting.store (true, std::memory_order_relaxed);
    }
    else if (tempo != countTempo)
    {
        countBeats += since() * countTempo / 60.0;
        countFrame = position.frame;
        countTempo = tempo;
    }
    // A frame located to from a position in quarter notes is rounded: half
    // a frame below a beat is on it.
    const double halfFrame = 0.5 / rate * tempo / 60.0;
    const double beats = countBeats + since() * tempo / 60.0;
    const double wholeBeats = std::floor (beats + halfFrame);
    const double bars = std::floor (wholeBeats / beatsPerBar);

    position.valid = JackPositionBBT;
    position.beats_per_bar = static_cast<float> (beatsPerBar);
    position.beat_type = static_cast<float> (beatType);
    position.ticks_per_beat = ticksPerBeat;
    position.beats_per_minute = tempo;
    position.bar = static_cast<std::int32_t> (bars) + 1;
    position.beat = static_cast<std::int32_t> (wholeBeats - bars * beatsPerBar) + 1;
    position.tick = static_cast<std::int32_t> (std::max (0.0, beats - wholeBeats) * ticksPerBeat);
    position.bar_start_tick = bars * beatsPerBar * ticksPerBeat;
}

#else

void startJackTransport (double) {}
void stopJackTransport() {}

#endif
