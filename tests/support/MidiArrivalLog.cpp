// A JACK client that logs every MIDI event arriving at its input ports, one
// line each on standard output: "PORT FRAME BYTE..." with the port's name,
// the absolute frame it was heard at and the bytes in hex. All ports share
// the client's frame count, so events of different senders can be compared
// frame for frame. Runs until standard input ends.
//
// usage: velka_midi_arrival_log CLIENT PORT...

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <jack/transport.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Logs MIDI arrivals at several input ports of one JACK client, and optionally the transport, with
// absolute frames. The process callback packs each event, each change in transport and each gap
// between cycles into a fixed-size Arrival and pushes it into a ring buffer. The main thread
// drains the ring every 20 ms and prints one line per record. A watcher thread waits for standard
// input to end, then deactivates the client so that the last drain sees everything that was
// written.
constexpr std::uint32_t transportPort = 0xFFFFFFFF;
constexpr std::uint32_t missedPort = 0xFFFFFFFE;

// One ring record; port is a port index or one of the two markers above. For a transport record,
// frame is the cycle start, size is 1 when rolling and 0 when not, and transportFrame is the
// transport position. For a missed-cycle record, frame is the expected cycle start and bpm carries
// the skipped frame count, taken as a signed 32-bit difference so that a wrapped frame counter
// still gives a small number.
struct Arrival
{
    std::uint32_t port;
    jack_nframes_t frame;
    std::uint8_t size;
    std::uint8_t bytes[3];
    jack_nframes_t transportFrame;
    double bpm;
};

struct Log
{
    jack_client_t* client = nullptr;
    std::vector<jack_port_t*> ports;
    jack_ringbuffer_t* ring = nullptr;
    bool watchTransport = false;
    // The process thread's view of the transport in the cycle before.
    bool rolled = false;
    // The transport frame predicted for this cycle: last cycle's position plus its length when
    // rolling, or unchanged when stopped.
    jack_nframes_t expected = 0;
    // Starts at -1, which neither a real tempo nor the 0.0 written without BBT data equals, so the
    // first watched cycle is logged.
    double bpm = -1.0;
    // Where the next cycle should start; cycled stays false until the first cycle, which has
    // nothing before it to compare with.
    jack_nframes_t nextCycle = 0;
    bool cycled = false;
};

void push (Log& log, const Arrival& a)
{
    // When the ring is full the record is dropped, and no missed line marks it.
    if (jack_ringbuffer_write_space (log.ring) >= sizeof a)
        jack_ringbuffer_write (log.ring, reinterpret_cast<const char*> (&a), sizeof a);
}

// Pushes a record only when the transport departs from what the last cycle predicted. For example,
// rolling at frame 48000 in a 256-frame cycle predicts 48256. A relocate, a stop or a tempo change
// breaks that prediction and is logged, while steady rolling logs nothing.
void watchTransport (Log& log, jack_nframes_t cycleStart, jack_nframes_t frames)
{
    jack_position_t position {};
    const bool rolling = jack_transport_query (log.client, &position) == JackTransportRolling;
    const double bpm = (position.valid & JackPositionBBT) != 0 ? position.beats_per_minute : 0.0;
    if (rolling != log.rolled || position.frame != log.expected || bpm != log.bpm)
        push (log, { transportPort, cycleStart, static_cast<std::uint8_t> (rolling ? 1 : 0), {}, position.frame, bpm });
    log.rolled = rolling;
    log.expected = position.frame + (rolling ? frames : 0);
    log.bpm = bpm;
}

int process (jack_nframes_t frames, void* arg)
{
    auto& log = *static_cast<Log*> (arg);
    const jack_nframes_t cycleStart = jack_last_frame_time (log.client);
    if (log.watchTransport)
        watchTransport (log, cycleStart, frames);
    // A cycle this client missed: what was sent in it is not in the log.
    if (log.cycled && cycleStart != log.nextCycle)
        push (log, { missedPort, log.nextCycle, 0, {}, 0, static_cast<double> (static_cast<std::int32_t> (cycleStart - log.nextCycle)) });
    log.cycled = true;
    log.nextCycle = cycleStart + frames;
    for (std::uint32_t p = 0; p < log.ports.size(); ++p)
    {
        void* buffer = jack_port_get_buffer (log.ports[p], frames);
        const auto count = jack_midi_get_event_count (buffer);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            jack_midi_event_t event;
            if (jack_midi_event_get (&event, buffer, i) != 0 || event.size == 0)
                continue;
            // Messages longer than three bytes keep only their first three; empty ones were
            // skipped just above.
            Arrival a { p, cycleStart + event.time, static_cast<std::uint8_t> (event.size > 3 ? 3 : event.size), {}, 0, 0.0 };
            for (std::uint8_t k = 0; k < a.size; ++k)
                a.bytes[k] = event.buffer[k];
            push (log, a);
        }
    }
    return 0;
}

// Prints records in the order the process thread wrote them. A missed line gives the expected
// cycle start and the skipped frames; a transport line gives the cycle start, transport frame,
// rolling flag and tempo.
void drain (Log& log, const std::vector<std::string>& names)
{
    Arrival a {};
    while (jack_ringbuffer_read_space (log.ring) >= sizeof a)
    {
        jack_ringbuffer_read (log.ring, reinterpret_cast<char*> (&a), sizeof a);
        if (a.port == missedPort)
        {
            std::printf ("missed %u %.0f\n", a.frame, a.bpm);
            continue;
        }
        if (a.port == transportPort)
        {
            std::printf ("transport %u %u %d %.6f\n", a.frame, a.transportFrame, a.size, a.bpm);
            continue;
        }
        std::printf ("%s %u", names[a.port].c_str(), a.frame);
        for (std::uint8_t k = 0; k < a.size; ++k)
            std::printf (" %02x", a.bytes[k]);
        std::printf ("\n");
    }
    std::fflush (stdout);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: velka_midi_arrival_log CLIENT PORT...\n");
        return 2;
    }
    Log log;
    log.client = jack_client_open (argv[1], JackNoStartServer, nullptr);
    if (log.client == nullptr)
    {
        std::fprintf (stderr, "no JACK server\n");
        return 1;
    }
    std::vector<std::string> names;
    for (int k = 2; k < argc; ++k)
    {
        const std::string name = argv[k];
        // "transport" registers no port, so names and ports stay aligned with Arrival::port.
        if (name == "transport")
        {
            log.watchTransport = true;
            continue;
        }
        names.push_back (name);
        log.ports.push_back (jack_port_register (log.client, name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0));
    }
    log.ring = jack_ringbuffer_create (1 << 20);
    jack_set_process_callback (log.client, process, &log);
    if (jack_activate (log.client) != 0)
        return 1;

    // Reads standard input only to learn when to stop, then deactivates the client so the callback
    // writes no more.
    std::thread watcher ([&log]
    {
        std::string line;
        while (std::getline (std::cin, line)) {}
        jack_deactivate (log.client);
    });
    while (true)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        drain (log, names);
        if (std::cin.eof())
            break;
    }
    // The join and this last drain collect whatever the callback wrote before deactivation.
    watcher.join();
    drain (log, names);
    jack_client_close (log.client);
    // Freed after the client is closed, once no callback can still write to it.
    jack_ringbuffer_free (log.ring);
    return 0;
}
