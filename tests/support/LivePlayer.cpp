// Live presses played into Velka at known frames, and what comes out, on one
// JACK server: for the end-to-end test of live notes and the timing figures.
//
// usage: velka_live_player          (then commands on standard input)
//        velka_live_player forward CLIENT
//
// Playing, it opens two clients. "player" has two MIDI outputs: "pads", a
// Launchpad MK2 pressing key pads, and "keys", an external keyboard playing
// notes. "recorder" has two MIDI inputs, "velka" and "forward", and keeps
// every note-on and note-off with the frame it came at. Each command line
//   pads|keys|keyscc COUNT [STALL_PID]
// plays COUNT presses from one of the outputs ("keyscc": the keyboard, each
// note-on and note-off right after a modulation change at the same frame),
// one at a time, each held 30
// to 60 ms, the next 30 to 90 ms after the release, so that presses fall on
// every frame of a cycle; with STALL_PID that process (the server) is held
// still for 60 ms every 5 s meanwhile (the first time 1 s in). Then, for
// each input that heard anything, one line per press:
//   press INPUT K PRESS_FRAME ON_FRAME OFF_FRAME RELEASE_FRAME ON_NOTE OFF_NOTE CYCLES ON_OFFSET OFF_OFFSET
// (-1 where nothing came; CYCLES: cycles from the press's to the
// note-on's; the offsets: the frames of the note-on and note-off in their
// cycles), one summary line:
//   summary INPUT presses N lost L unmatched U sameCycle S p50 MS p99 MS max MS period P
// and "done". A press's note-on is the first of its note at or after the
// press (a keyboard's own note; a key pad's, the note its first press was
// heard with), within a quarter of a second; its note-off the first of that
// note at or after the release. "lost": presses without a note-on, or with a note-on
// but no note-off; "unmatched": note-ons and note-offs no press took (a
// note-off of another note than its note-on among them). Only note-ons of
// velocity above 0 count as note-ons.
//
// Forwarding, it opens one client CLIENT with "in" and "out" that writes
// every message it receives to its output in the same cycle, at the same
// frame: a client that forwards in its own cycle, to compare with. It ends
// when standard input ends.

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int maxPresses = 2000;
constexpr int stallEverySeconds = 5;
constexpr int firstStallSeconds = 1;
constexpr int stallMilliseconds = 60;

// A key pad of the MK2 in the key area (pads 32..62, not the last column),
// as the device sends it: note 10 * row-from-bottom + column + 1.
std::uint8_t mk2KeyPadNote (int k)
{
    static constexpr std::array<int, 6> pads { 33, 42, 50, 34, 44, 52 };
    const int pad = pads[static_cast<std::size_t> (k) % pads.size()];
    return static_cast<std::uint8_t> (10 * (8 - pad / 8) + pad % 8 + 1);
}

std::uint8_t keyboardNote (int k) { return static_cast<std::uint8_t> (48 + k % 24); }

struct Press
{
    jack_nframes_t pressFrame = 0, releaseFrame = 0;
    jack_nframes_t pressCycle = 0;
    bool pressed = false, released = false;
};

struct Heard
{
    std::uint32_t input;
    jack_nframes_t frame, cycle;
    std::uint8_t bytes[3];
};

// The player's process thread alone writes the presses; the main thread
// reads them once `done` is set.
struct Player
{
    jack_client_t* client = nullptr;
    jack_port_t* pads = nullptr;
    jack_port_t* keys = nullptr;
    bool playKeys = false;
    bool controlFirst = false;
    int count = 0;
    std::vector<Press> presses = std::vector<Press> (maxPresses);
    std::vector<jack_nframes_t> gaps; // frames from one event to the next, drawn beforehand
    std::atomic<bool> go { false };
    std::atomic<bool> done { false };
    int next = 0;            // the press to play
    bool holding = false;    // it is down
    bool started = false;
    jack_nframes_t nextFrame = 0;
    std::size_t gap = 0;
};

struct Recorder
{
    jack_client_t* client = nullptr;
    std::array<jack_port_t*, 2> inputs {};
    jack_ringbuffer_t* ring = nullptr;
};

void writeNote (void* buffer, jack_nframes_t offset, const Player& p, int k, bool on)
{
    std::uint8_t bytes[3];
    if (p.controlFirst)
    {
        const std::uint8_t modulation[3] { 0xB0, 1, static_cast<std::uint8_t> (k % 128) };
        jack_midi_event_write (buffer, offset, modulation, 3);
    }
    if (p.playKeys)
        bytes[0] = on ? 0x90 : 0x80, bytes[1] = keyboardNote (k), bytes[2] = on ? 100 : 64;
    else
        bytes[0] = 0x90, bytes[1] = mk2KeyPadNote (k), bytes[2] = on ? 127 : 0;
    jack_midi_event_write (buffer, offset, bytes, 3);
}

int playerProcess (jack_nframes_t frames, void* arg)
{
    auto& p = *static_cast<Player*> (arg);
    void* pads = jack_port_get_buffer (p.pads, frames);
    void* keys = jack_port_get_buffer (p.keys, frames);
    jack_midi_clear_buffer (pads);
    jack_midi_clear_buffer (keys);
    const jack_nframes_t start = jack_last_frame_time (p.client);
    if (! p.go.load() || p.done.load())
        return 0;
    if (! p.started)
    {
        p.started = true;
        p.nextFrame = start + frames;
    }
    void* out = p.playKeys ? keys : pads;
    while (static_cast<std::int32_t> (p.nextFrame - start) < static_cast<std::int32_t> (frames))
    {
        // A cycle the server skipped (a stall) leaves the event for now.
        const auto offset = static_cast<std::int32_t> (p.nextFrame - start) < 0 ? 0 : p.nextFrame - start;
        auto& press = p.presses[static_cast<std::size_t> (p.next)];
        writeNote (out, offset, p, p.next, ! p.holding);
        if (! p.holding)
            press = { start + offset, 0, start, true, false };
        else
        {
            press.releaseFrame = start + offset;
            press.released = true;
            ++p.next;
        }
        p.holding = ! p.holding;
        p.nextFrame = start + offset + p.gaps[p.gap++ % p.gaps.size()];
        if (p.next >= p.count)
        {
            p.done.store (true);
            break;
        }
    }
    return 0;
}

int recorderProcess (jack_nframes_t frames, void* arg)
{
    auto& r = *static_cast<Recorder*> (arg);
    const jack_nframes_t start = jack_last_frame_time (r.client);
    for (std::uint32_t input = 0; input < r.inputs.size(); ++input)
    {
        void* buffer = jack_port_get_buffer (r.inputs[input], frames);
        for (std::uint32_t e = 0; e < jack_midi_get_event_count (buffer); ++e)
        {
            jack_midi_event_t event;
            if (jack_midi_event_get (&event, buffer, e) != 0 || event.size != 3)
                continue;
            const int kind = event.buffer[0] & 0xF0;
            if (kind != 0x90 && kind != 0x80)
                continue;
            Heard heard { input, start + event.time, start, { event.buffer[0], event.buffer[1], event.buffer[2] } };
            if (jack_ringbuffer_write_space (r.ring) >= sizeof heard)
                jack_ringbuffer_write (r.ring, reinterpret_cast<const char*> (&heard), sizeof heard);
        }
    }
    return 0;
}

double percentile (std::vector<double> values, double p)
{
    if (values.empty())
        return -1.0;
    std::sort (values.begin(), values.end());
    const auto index = static_cast<std::size_t> (p * static_cast<double> (values.size() - 1) + 0.5);
    return values[std::min (index, values.size() - 1)];
}

// How long after a press its note-on, or after a release its note-off, may
// come: a quarter of a second, shorter than the time between two presses of
// the same key pad (six presses apart).
constexpr double matchWindowSeconds = 0.25;

// The first message of `heard` not yet taken, of `note` (any note when
// negative), from `from` on and within the match window; null when none.
const Heard* take (const std::vector<const Heard*>& heard, std::vector<bool>& taken, int note, jack_nframes_t from, double rate)
{
    for (std::size_t i = 0; i < heard.size(); ++i)
    {
        const auto after = static_cast<std::int32_t> (heard[i]->frame - from);
        if (taken[i] || after < 0 || after >= static_cast<std::int32_t> (matchWindowSeconds * rate)
            || (note >= 0 && heard[i]->bytes[1] != note))
            continue;
        taken[i] = true;
        return heard[i];
    }
    return nullptr;
}

// Each press takes the first note-on of its note at or after its frame (a
// key pad's note is the one its first press was heard with), and that note's
// first note-off at or after the release: a message the recorder missed
// costs its own press only.
void report (const char* name, const std::vector<Heard>& heard, const Player& p, jack_nframes_t period, double rate)
{
    std::vector<const Heard*> ons, offs;
    for (const auto& h : heard)
    {
        const bool on = (h.bytes[0] & 0xF0) == 0x90 && h.bytes[2] > 0;
        (on ? ons : offs).push_back (&h);
    }
    if (ons.empty() && offs.empty())
        return;
    std::vector<bool> takenOns (ons.size()), takenOffs (offs.size());
    std::array<int, 6> padNote {};
    padNote.fill (-1);
    int lost = 0, sameCycle = 0;
    std::vector<double> lateness;
    for (int k = 0; k < p.count; ++k)
    {
        const auto& press = p.presses[static_cast<std::size_t> (k)];
        auto& learned = padNote[static_cast<std::size_t> (k) % padNote.size()];
        const Heard* on = take (ons, takenOns, p.playKeys ? keyboardNote (k) : learned, press.pressFrame, rate);
        if (on != nullptr && ! p.playKeys)
            learned = on->bytes[1];
        const Heard* off = on == nullptr ? nullptr : take (offs, takenOffs, on->bytes[1], press.releaseFrame, rate);
        if (on == nullptr || off == nullptr)
            ++lost;
        long cycles = -1;
        if (on != nullptr)
        {
            lateness.push_back (static_cast<std::int32_t> (on->frame - press.pressFrame) * 1000.0 / rate);
            cycles = static_cast<std::int32_t> (on->cycle - press.pressCycle) / static_cast<long> (period);
            sameCycle += on->cycle == press.pressCycle ? 1 : 0;
        }
        std::printf ("press %s %d %u %ld %ld %u %d %d %ld %ld %ld\n", name, k, press.pressFrame,
                     on != nullptr ? static_cast<long> (on->frame) : -1L, off != nullptr ? static_cast<long> (off->frame) : -1L,
                     press.releaseFrame, on != nullptr ? on->bytes[1] : -1, off != nullptr ? off->bytes[1] : -1, cycles,
                     on != nullptr ? static_cast<long> (on->frame - on->cycle) : -1L,
                     off != nullptr ? static_cast<long> (off->frame - off->cycle) : -1L);
    }
    const auto untaken = [] (const std::vector<bool>& taken) { return static_cast<int> (std::count (taken.begin(), taken.end(), false)); };
    const int unmatched = untaken (takenOns) + untaken (takenOffs);
    std::printf ("summary %s presses %d lost %d unmatched %d sameCycle %d p50 %.2f p99 %.2f max %.2f period %u\n", name,
                 p.count, lost, unmatched, sameCycle, percentile (lateness, 0.5), percentile (lateness, 0.99),
                 percentile (lateness, 1.0), period);
}

int forward (const char* name)
{
    jack_client_t* client = jack_client_open (name, JackNoStartServer, nullptr);
    if (client == nullptr)
        return 1;
    static jack_port_t* in = jack_port_register (client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    static jack_port_t* out = jack_port_register (client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback (client, [] (jack_nframes_t frames, void*) -> int
    {
        void* source = jack_port_get_buffer (in, frames);
        void* destination = jack_port_get_buffer (out, frames);
        jack_midi_clear_buffer (destination);
        for (std::uint32_t e = 0; e < jack_midi_get_event_count (source); ++e)
        {
            jack_midi_event_t event;
            if (jack_midi_event_get (&event, source, e) == 0)
                jack_midi_event_write (destination, event.time, event.buffer, event.size);
        }
        return 0;
    }, nullptr);
    if (jack_activate (client) != 0)
        return 1;
    std::string line;
    while (std::getline (std::cin, line)) {}
    jack_client_close (client);
    return 0;
}
// Plays one phase and prints what each input heard.
void playPhase (Player& player, Recorder& recorder, bool keys, bool controlFirst, int count, pid_t stallPid)
{
    std::vector<Heard> heard[2];
    auto drain = [&]
    {
        Heard h {};
        while (jack_ringbuffer_read_space (recorder.ring) >= sizeof h)
        {
            jack_ringbuffer_read (recorder.ring, reinterpret_cast<char*> (&h), sizeof h);
            heard[h.input].push_back (h);
        }
    };
    drain();
    heard[0].clear();
    heard[1].clear();

    player.playKeys = keys;
    player.controlFirst = controlFirst;
    player.count = std::clamp (count, 1, maxPresses);
    player.next = 0;
    player.holding = false;
    player.started = false;
    player.done.store (false);
    player.go.store (true);

    auto lastStall = std::chrono::steady_clock::now() - std::chrono::seconds (stallEverySeconds - firstStallSeconds);
    while (! player.done.load())
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        drain();
        if (stallPid > 0 && std::chrono::steady_clock::now() - lastStall > std::chrono::seconds (stallEverySeconds))
        {
            kill (stallPid, SIGSTOP);
            std::this_thread::sleep_for (std::chrono::milliseconds (stallMilliseconds));
            kill (stallPid, SIGCONT);
            lastStall = std::chrono::steady_clock::now();
        }
    }
    player.go.store (false);
    // What is still on its way: until each input that heard anything heard
    // as many messages as were played, for at most 3 s.
    const auto heardAll = [&]
    {
        for (const auto& input : heard)
            if (! input.empty() && input.size() < static_cast<std::size_t> (2 * player.count))
                return false;
        return ! heard[0].empty() || ! heard[1].empty();
    };
    for (int waited = 0; waited < 300 && ! heardAll(); ++waited)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        drain();
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    drain();
    const auto period = jack_get_buffer_size (player.client);
    const double rate = jack_get_sample_rate (player.client);
    report ("velka", heard[0], player, period, rate);
    report ("forward", heard[1], player, period, rate);
    std::printf ("done\n");
    std::fflush (stdout);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc >= 3 && std::strcmp (argv[1], "forward") == 0)
        return forward (argv[2]);
    if (argc != 1)
    {
        std::fprintf (stderr, "usage: velka_live_player | velka_live_player forward CLIENT\n");
        return 2;
    }
    static Player player;
    static Recorder recorder;
    player.client = jack_client_open ("player", JackNoStartServer, nullptr);
    recorder.client = jack_client_open ("recorder", JackNoStartServer, nullptr);
    if (player.client == nullptr || recorder.client == nullptr)
        return 1;
    const double rate = jack_get_sample_rate (player.client);
    std::mt19937 random (45);
    for (int k = 0; k < maxPresses; ++k)
    {
        const double hold = std::uniform_real_distribution<double> (0.030, 0.060) (random);
        const double pause = std::uniform_real_distribution<double> (0.030, 0.090) (random);
        player.gaps.push_back (static_cast<jack_nframes_t> (hold * rate));
        player.gaps.push_back (static_cast<jack_nframes_t> (pause * rate));
    }
    player.pads = jack_port_register (player.client, "pads", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    player.keys = jack_port_register (player.client, "keys", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    recorder.inputs[0] = jack_port_register (recorder.client, "velka", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    recorder.inputs[1] = jack_port_register (recorder.client, "forward", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    recorder.ring = jack_ringbuffer_create (sizeof (Heard) * maxPresses * 8);
    jack_set_process_callback (player.client, playerProcess, &player);
    jack_set_process_callback (recorder.client, recorderProcess, &recorder);
    if (jack_activate (recorder.client) != 0 || jack_activate (player.client) != 0)
        return 1;
    std::printf ("ready\n");
    std::fflush (stdout);

    std::string line;
    while (std::getline (std::cin, line))
    {
        char source[16] {};
        int count = 0;
        long stallPid = 0;
        const bool read = std::sscanf (line.c_str(), "%15s %d %ld", source, &count, &stallPid) >= 2;
        const bool pads = std::strcmp (source, "pads") == 0;
        const bool controlFirst = std::strcmp (source, "keyscc") == 0;
        if (! read || (! pads && ! controlFirst && std::strcmp (source, "keys") != 0))
        {
            std::printf ("unknown command: %s\n", line.c_str());
            continue;
        }
        playPhase (player, recorder, ! pads, controlFirst, count, static_cast<pid_t> (stallPid));
    }
    jack_client_close (player.client);
    jack_client_close (recorder.client);
    return 0;
}
