/*
 * Opens a JACK client without starting a server and registers one MIDI input port per name. On
 * every process cycle it logs the cycle's first frame and start time, then copies each non-empty
 * incoming event's absolute frame and up to three bytes into storage sized up front. The realtime
 * callback fills a slot before publishing the new count with a release store. arrivals() and
 * cycles() load that count with acquire and copy only the filled prefix.
 */
#include "ArrivalRecorder.h"

#include <jack/midiport.h>

#include <algorithm>
#include <chrono>
#include <thread>

ArrivalRecorder::ArrivalRecorder (const std::string& clientName, const std::vector<std::string>& names,
                                  std::size_t capacityPerPort)
    : portNames (names)
{
    jack_status_t status {};
    client = jack_client_open (clientName.c_str(), JackNoStartServer, &status);
    // A failed open leaves client null; a failed port registration below also returns early, so
    // isOpen() reports false and the client is never activated.
    if (client == nullptr)
        return;
    for (const auto& name : portNames)
    {
        auto p = std::make_unique<Port>();
        p->port = jack_port_register (client, name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        p->events.resize (capacityPerPort);
        if (p->port == nullptr)
            return;
        ports.push_back (std::move (p));
    }
    // Shares the per-port capacity; once full, later cycles are simply not logged.
    cycleLog.resize (capacityPerPort);
    jack_set_process_callback (client, process, this);
    jack_activate (client);
}

ArrivalRecorder::~ArrivalRecorder()
{
    if (client != nullptr)
        jack_client_close (client);
}

std::string ArrivalRecorder::portName (std::size_t port) const
{
    return std::string (jack_get_client_name (client)) + ":" + portNames[port];
}

void ArrivalRecorder::clear()
{
    clearing.store (true);
    // Lets any cycle that read the flag before it was raised finish writing before the counts drop
    // to zero.
    std::this_thread::sleep_for (std::chrono::milliseconds (30)); // a few cycles
    for (auto& p : ports)
        p->count.store (0);
    cycleCount.store (0);
    clearing.store (false);
}

std::vector<ArrivalRecorder::Arrival> ArrivalRecorder::arrivals (std::size_t port) const
{
    const auto& p = *ports[port];
    // The count keeps rising past capacity for events that were not stored, so the copy is capped
    // at the storage size.
    const auto n = std::min (p.count.load (std::memory_order_acquire), p.events.size());
    return { p.events.begin(), p.events.begin() + static_cast<std::ptrdiff_t> (n) };
}

std::vector<ArrivalRecorder::Cycle> ArrivalRecorder::cycles() const
{
    const auto n = std::min (cycleCount.load (std::memory_order_acquire), cycleLog.size());
    return { cycleLog.begin(), cycleLog.begin() + static_cast<std::ptrdiff_t> (n) };
}

int ArrivalRecorder::process (jack_nframes_t frames, void* arg)
{
    auto& self = *static_cast<ArrivalRecorder*> (arg);
    // Skips the whole cycle, so no slot or count is touched while clear() resets them.
    if (self.clearing.load())
        return 0;
    const auto start = jack_last_frame_time (self.client);
    if (const auto c = self.cycleCount.load (std::memory_order_relaxed); c < self.cycleLog.size())
    {
        jack_nframes_t cycleFrame = 0;
        jack_time_t usecs = 0, nextUsecs = 0;
        float period = 0.0f;
        jack_get_cycle_times (self.client, &cycleFrame, &usecs, &nextUsecs, &period);
        self.cycleLog[c] = { start, usecs };
        self.cycleCount.store (c + 1, std::memory_order_release);
    }
    for (auto& p : self.ports)
    {
        void* buffer = jack_port_get_buffer (p->port, frames);
        const auto events = jack_midi_get_event_count (buffer);
        for (std::uint32_t e = 0; e < events; ++e)
        {
            jack_midi_event_t event;
            if (jack_midi_event_get (&event, buffer, e) != 0 || event.size == 0)
                continue;
            const auto i = p->count.load (std::memory_order_relaxed);
            if (i < p->events.size())
            {
                auto& a = p->events[i];
                // The absolute frame is the cycle's first frame plus the event's offset, e.g.
                // 48000 + 12 = 48012; {} zeroes the bytes first, so a one-byte clock is stored as
                // F8 00 00.
                a = { start + event.time, {} };
                for (std::size_t b = 0; b < std::min<std::size_t> (event.size, sizeof a.bytes); ++b)
                    a.bytes[b] = event.buffer[b];
            }
            // Counted even when dropped, so callers can compare the count with what was kept.
            p->count.store (i + 1, std::memory_order_release);
        }
    }
    return 0;
}
