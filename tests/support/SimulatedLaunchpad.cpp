// A Launchpad MK2 on JACK for the end-to-end tests. It presses and releases
// pads on command and keeps the colour code of each of the 80 pads from the
// LED messages it receives.
//
// Commands on standard input, one per line:
//   press P / release P   logical pad P (0..79) pressed or released
//   state                 prints "state" and the 80 colour codes, then
//                         "updated N": pads lit since the last set-up message
// Output, one line each: "recv" and the hex bytes of every message received.

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int numPads = 80;
constexpr std::size_t maxMessage = 256;

jack_port_t* inPort = nullptr;
jack_port_t* outPort = nullptr;
jack_ringbuffer_t* received = nullptr; // process thread -> main: [size][bytes]
jack_ringbuffer_t* toSend = nullptr;   // main -> process thread: 3-byte messages

int process (jack_nframes_t frames, void*)
{
    void* in = jack_port_get_buffer (inPort, frames);
    const auto count = jack_midi_get_event_count (in);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        jack_midi_event_t event;
        if (jack_midi_event_get (&event, in, i) != 0 || event.size > maxMessage)
            continue;
        const auto size = static_cast<std::uint16_t> (event.size);
        if (jack_ringbuffer_write_space (received) < sizeof (size) + size)
            continue;
        jack_ringbuffer_write (received, reinterpret_cast<const char*> (&size), sizeof (size));
        jack_ringbuffer_write (received, reinterpret_cast<const char*> (event.buffer), size);
    }

    void* out = jack_port_get_buffer (outPort, frames);
    jack_midi_clear_buffer (out);
    std::uint8_t message[3];
    while (jack_ringbuffer_read_space (toSend) >= 3)
    {
        jack_ringbuffer_read (toSend, reinterpret_cast<char*> (message), 3);
        jack_midi_event_write (out, 0, message, 3);
    }
    return 0;
}

// The MK2's layout: grid rows from the top are notes 81.. down to 11..;
// the right-hand column is notes 89..19; the top row controllers 104..111.
struct Wire
{
    std::uint8_t status, number;
};

Wire wireOf (int pad)
{
    if (pad < 64)
        return { 0x90, static_cast<std::uint8_t> (10 * (8 - pad / 8) + pad % 8 + 1) };
    if (pad < 72)
        return { 0xB0, static_cast<std::uint8_t> (104 + pad - 64) };
    return { 0x90, static_cast<std::uint8_t> (10 * (8 - (pad - 72)) + 9) };
}

int padOf (std::uint8_t status, std::uint8_t number)
{
    for (int pad = 0; pad < numPads; ++pad)
    {
        const Wire w = wireOf (pad);
        if (w.status == (status & 0xF0) && w.number == number)
            return pad;
    }
    return -1;
}

const std::vector<std::uint8_t> layoutSelect { 0xF0, 0x00, 0x20, 0x29, 0x02, 0x18, 0x22, 0x00, 0xF7 };

std::array<int, numPads> colour {};
std::array<bool, numPads> updated {};

void model (const std::vector<std::uint8_t>& bytes)
{
    if (bytes == layoutSelect)
    {
        updated.fill (false);
        return;
    }
    if (bytes.size() != 3 || (bytes[0] != 0x90 && bytes[0] != 0xB0))
        return;
    const int pad = padOf (bytes[0], bytes[1]);
    if (pad < 0)
        return;
    colour[static_cast<std::size_t> (pad)] = bytes[2];
    updated[static_cast<std::size_t> (pad)] = true;
}

void drainReceived()
{
    std::uint16_t size = 0;
    while (jack_ringbuffer_read_space (received) >= sizeof (size))
    {
        jack_ringbuffer_read (received, reinterpret_cast<char*> (&size), sizeof (size));
        std::vector<std::uint8_t> bytes (size);
        jack_ringbuffer_read (received, reinterpret_cast<char*> (bytes.data()), size);
        std::printf ("recv");
        for (auto b : bytes)
            std::printf (" %02x", b);
        std::printf ("\n");
        model (bytes);
    }
    std::fflush (stdout);
}

void command (const std::string& line)
{
    std::istringstream words (line);
    std::string verb;
    int pad = -1;
    words >> verb >> pad;
    if (verb == "state")
    {
        std::printf ("state");
        int lit = 0;
        for (int p = 0; p < numPads; ++p)
        {
            std::printf (" %d", colour[static_cast<std::size_t> (p)]);
            lit += updated[static_cast<std::size_t> (p)] ? 1 : 0;
        }
        std::printf ("\nupdated %d\n", lit);
        std::fflush (stdout);
    }
    else if ((verb == "press" || verb == "release") && pad >= 0 && pad < numPads)
    {
        const Wire w = wireOf (pad);
        const std::uint8_t message[3] { w.status, w.number, static_cast<std::uint8_t> (verb == "press" ? 127 : 0) };
        jack_ringbuffer_write (toSend, reinterpret_cast<const char*> (message), 3);
    }
}
} // namespace

int main (int argc, char** argv)
{
    const char* name = argc > 1 ? argv[1] : "launchpad-mk2";
    jack_client_t* client = jack_client_open (name, JackNoStartServer, nullptr);
    if (client == nullptr)
    {
        std::fprintf (stderr, "no JACK server\n");
        return 1;
    }
    received = jack_ringbuffer_create (1 << 20);
    toSend = jack_ringbuffer_create (4096);
    inPort = jack_port_register (client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    outPort = jack_port_register (client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback (client, process, nullptr);
    if (inPort == nullptr || outPort == nullptr || jack_activate (client) != 0)
    {
        std::fprintf (stderr, "could not set up the JACK client\n");
        return 1;
    }
    std::printf ("ready\n");
    std::fflush (stdout);

    std::string pending;
    for (;;)
    {
        pollfd input { STDIN_FILENO, POLLIN, 0 };
        const int ready = ::poll (&input, 1, 5);
        drainReceived();
        if (ready <= 0)
            continue;
        char chunk[256];
        const ssize_t n = ::read (STDIN_FILENO, chunk, sizeof (chunk));
        if (n <= 0)
            break;
        pending.append (chunk, static_cast<std::size_t> (n));
        for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
        {
            command (pending.substr (0, end));
            pending.erase (0, end + 1);
        }
    }

    // Standard input closed: keep receiving for a moment, then leave.
    for (int i = 0; i < 100; ++i)
    {
        drainReceived();
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    jack_client_close (client);
    return 0;
}
