// A small Ableton Link peer for the tests. It joins the Link session on the
// local network with start/stop sync and reads commands, one a line, from
// standard input:
//   tempo BPM      sets the session's tempo
//   start          starts the session's transport, beat 0 at the next bar
//   stop           stops it
//   status         prints "status peers=N tempo=T playing=P beat=B"
//   bars N         prints the next N bar lines: "bar BEAT HOST_US"
//   mark TEXT      prints "mark TEXT" (a landmark in the output)
//   quit           (or the end of the input) leaves the session
// and prints, one a line, what happens in the session: "peers N",
// "tempo T", "playing P".
//
// Where it is built with JACK (LINK_PEER_HEARS_JACK), with --jack CLIENT it
// also is a JACK client with a MIDI input port "in":
// every note-on arriving there is printed as "noteon NOTE BEAT ERROR_US",
// with the session's beat at the time of the frame it arrived at (JACK's
// time of that frame, moved onto Link's clock by reading both clocks in
// the same process cycle) and its distance from the nearest sixteenth
// (quarter beat) in microseconds; a note-off as "noteoff NOTE BEAT".
//
// usage: velka_link_peer [--tempo BPM] [--quantum BEATS] [--jack CLIENT]

#include <ableton/Link.hpp>

#if LINK_PEER_HEARS_JACK
 #include <jack/jack.h>
 #include <jack/midiport.h>
 #include <jack/ringbuffer.h>
#endif

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace
{
std::mutex printing;

template <typename... Args>
void say (const char* format, Args... args)
{
    const std::lock_guard<std::mutex> lock (printing);
    std::printf (format, args...);
    std::printf ("\n");
    std::fflush (stdout);
}

#if LINK_PEER_HEARS_JACK
struct Heard
{
    std::uint8_t status;
    std::uint8_t note;
    std::uint8_t velocity;
    double beat;
    double tempo;
};
#endif

struct Peer
{
    explicit Peer (double tempo) : link (tempo) {}

    ableton::Link link;
    double quantum = 4.0;
#if LINK_PEER_HEARS_JACK
    jack_client_t* client = nullptr;
    jack_port_t* input = nullptr;
    jack_ringbuffer_t* ring = nullptr;
#endif
};

#if LINK_PEER_HEARS_JACK

int process (jack_nframes_t frames, void* arg)
{
    auto& peer = *static_cast<Peer*> (arg);
    void* buffer = jack_port_get_buffer (peer.input, frames);
    const auto count = jack_midi_get_event_count (buffer);
    if (count == 0)
        return 0;

    jack_nframes_t cycleFrame = 0;
    jack_time_t cycleUsecs = 0;
    jack_time_t nextUsecs = 0;
    float periodUsecs = 0.0f;
    if (jack_get_cycle_times (peer.client, &cycleFrame, &cycleUsecs, &nextUsecs, &periodUsecs) != 0)
        return 0;
    // Link's clock against JACK's, read together.
    const jack_time_t before = jack_get_time();
    const auto host = peer.link.clock().micros();
    const jack_time_t after = jack_get_time();
    const double offset = static_cast<double> (host.count()) - 0.5 * static_cast<double> (before + after);
    const auto session = peer.link.captureAudioSessionState();
    const double usecsPerFrame = static_cast<double> (nextUsecs - cycleUsecs) / frames;

    for (std::uint32_t i = 0; i < count; ++i)
    {
        jack_midi_event_t event;
        if (jack_midi_event_get (&event, buffer, i) != 0 || event.size < 3)
            continue;
        const std::uint8_t kind = event.buffer[0] & 0xF0;
        if (kind != 0x90 && kind != 0x80)
            continue;
        const double at = static_cast<double> (cycleUsecs) + event.time * usecsPerFrame + offset;
        const auto atMicros = std::chrono::microseconds (static_cast<long long> (std::llround (at)));
        Heard heard { kind, event.buffer[1], event.buffer[2], session.beatAtTime (atMicros, peer.quantum), session.tempo() };
        if (jack_ringbuffer_write_space (peer.ring) >= sizeof heard)
            jack_ringbuffer_write (peer.ring, reinterpret_cast<const char*> (&heard), sizeof heard);
    }
    return 0;
}

void printHeard (Peer& peer)
{
    Heard heard;
    while (jack_ringbuffer_read_space (peer.ring) >= sizeof heard)
    {
        jack_ringbuffer_read (peer.ring, reinterpret_cast<char*> (&heard), sizeof heard);
        if (heard.status == 0x90 && heard.velocity > 0)
        {
            const double error = (heard.beat - std::round (heard.beat * 4.0) / 4.0) * 60.0e6 / heard.tempo;
            say ("noteon %d %.6f %.1f", heard.note, heard.beat, error);
        }
        else
        {
            say ("noteoff %d %.6f", heard.note, heard.beat);
        }
    }
}

bool openJack (Peer& peer, const char* name)
{
    peer.client = jack_client_open (name, JackNoStartServer, nullptr);
    if (peer.client == nullptr)
        return false;
    peer.input = jack_port_register (peer.client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    peer.ring = jack_ringbuffer_create (1 << 20);
    jack_set_process_callback (peer.client, process, &peer);
    return peer.input != nullptr && jack_activate (peer.client) == 0;
}

void closeJack (Peer& peer)
{
    if (peer.client == nullptr)
        return;
    jack_deactivate (peer.client);
    printHeard (peer);
    jack_client_close (peer.client);
}
#else
void printHeard (Peer&) {}

bool openJack (Peer&, const char*)
{
    return false;
}

void closeJack (Peer&) {}
#endif

void command (Peer& peer, const std::string& line)
{
    std::istringstream words (line);
    std::string word;
    words >> word;
    const auto now = peer.link.clock().micros();
    auto session = peer.link.captureAppSessionState();
    if (word == "tempo")
    {
        double tempo = 0.0;
        words >> tempo;
        session.setTempo (tempo, now);
        peer.link.commitAppSessionState (session);
    }
    else if (word == "start")
    {
        session.setIsPlayingAndRequestBeatAtTime (true, now, 0.0, peer.quantum);
        peer.link.commitAppSessionState (session);
    }
    else if (word == "stop")
    {
        session.setIsPlaying (false, now);
        peer.link.commitAppSessionState (session);
    }
    else if (word == "status")
    {
        say ("status peers=%d tempo=%.3f playing=%d beat=%.6f", static_cast<int> (peer.link.numPeers()), session.tempo(),
             session.isPlaying() ? 1 : 0, session.beatAtTime (now, peer.quantum));
    }
    else if (word == "bars")
    {
        int count = 0;
        words >> count;
        double bar = std::ceil (session.beatAtTime (now, peer.quantum) / peer.quantum) * peer.quantum;
        for (int k = 0; k < count; ++k, bar += peer.quantum)
            say ("bar %.1f %lld", bar, static_cast<long long> (session.timeAtBeat (bar, peer.quantum).count()));
    }
    else if (word == "mark")
    {
        std::string text;
        std::getline (words >> std::ws, text);
        say ("mark %s", text.c_str());
    }
    else if (! word.empty())
    {
        say ("unknown %s", word.c_str());
    }
}
} // namespace

int main (int argc, char** argv)
{
    double tempo = 120.0;
    double quantum = 4.0;
    const char* jackName = nullptr;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--tempo") == 0)
            tempo = std::atof (argv[i + 1]);
        else if (std::strcmp (argv[i], "--quantum") == 0)
            quantum = std::atof (argv[i + 1]);
        else if (std::strcmp (argv[i], "--jack") == 0)
            jackName = argv[i + 1];
        else
        {
            std::fprintf (stderr, "usage: velka_link_peer [--tempo BPM] [--quantum BEATS] [--jack CLIENT]\n");
            return 2;
        }
    }

    Peer peer (tempo);
    peer.quantum = quantum;
    peer.link.setNumPeersCallback ([] (std::size_t peers) { say ("peers %d", static_cast<int> (peers)); });
    peer.link.setTempoCallback ([] (double bpm) { say ("tempo %.3f", bpm); });
    peer.link.setStartStopCallback ([] (bool playing) { say ("playing %d", playing ? 1 : 0); });
    peer.link.enableStartStopSync (true);
    peer.link.enable (true);
    if (jackName != nullptr && ! openJack (peer, jackName))
    {
        std::fprintf (stderr, "velka_link_peer: no JACK server for %s\n", jackName);
        return 1;
    }
    say ("ready");
    say ("tempo %.3f", peer.link.captureAppSessionState().tempo());

    std::atomic<bool> done { false };
    std::thread reader ([&peer, &done]
    {
        std::string line;
        while (std::getline (std::cin, line) && line != "quit")
            command (peer, line);
        done = true;
    });
    while (! done)
    {
        if (jackName != nullptr)
            printHeard (peer);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    reader.join();
    closeJack (peer);
    peer.link.enable (false);
    return 0;
}
