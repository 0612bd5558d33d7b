// A grid controller on JACK for the end-to-end tests. It sends what the
// device sends when a pad is pressed or released, and keeps the colour code
// of each of the 80 pads from the LED messages it receives.
//
// Usage: velka_sim_controller TYPE [CLIENT-NAME]
// TYPE: mk1, mk2, pro (Launchpad Pro, X, Mini MK3), apc (APC mini) or
// general (notes 0-79).
//
// Commands on standard input, one per line:
//   press P / release P   logical pad P (0..79) pressed or released
//   send HEX...           one raw MIDI message, e.g. "send f0 7e 7f f7"
//   noise N               N messages of random bytes, system exclusive floods
//                         among them, sent over the next few process cycles
//   garbage N             the same, but no message starts with a note or
//                         controller status, so none can press a pad
//   state                 prints "state" and the 80 colour codes, then
//                         "updated N": pads lit since the last set-up message
//                         or "forget"
//   forget                counts no pad as lit, as a set-up message does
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
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int numPads = 80;
constexpr std::size_t maxMessage = 4096;

using Bytes = std::vector<std::uint8_t>;

// How a pad appears on the wire: the status of a press and the data byte.
// A release is the same message with velocity 0, or a note-off on devices
// that send one.
struct Wire
{
    std::uint8_t status, number;
};

struct Device
{
    const char* name;
    Wire (*wireOf) (int pad);
    std::uint8_t releaseStatus; // 0: the press status with velocity 0
    Bytes resetMessage;         // the set-up message that starts a new frame
};

Wire launchpadMk1 (int pad)
{
    if (pad < 64)
        return { 0x90, static_cast<std::uint8_t> (16 * (pad / 8) + pad % 8) };
    if (pad < 72)
        return { 0xB0, static_cast<std::uint8_t> (104 + pad - 64) };
    return { 0x90, static_cast<std::uint8_t> (16 * (pad - 72) + 8) };
}

// Grid rows from the top are notes 81.. down to 11..; the right-hand column
// is 89..19 and the top row controllers 104..111.
Wire launchpadMk2 (int pad)
{
    if (pad < 64)
        return { 0x90, static_cast<std::uint8_t> (10 * (8 - pad / 8) + pad % 8 + 1) };
    if (pad < 72)
        return { 0xB0, static_cast<std::uint8_t> (104 + pad - 64) };
    return { 0x90, static_cast<std::uint8_t> (10 * (8 - (pad - 72)) + 9) };
}

// Programmer mode: the grid as on the MK2; the buttons around it are
// controllers, the top row 91..98 and the right-hand column 89..19.
Wire launchpadPro (int pad)
{
    if (pad < 64)
        return launchpadMk2 (pad);
    if (pad < 72)
        return { 0xB0, static_cast<std::uint8_t> (91 + pad - 64) };
    return { 0xB0, static_cast<std::uint8_t> (10 * (8 - (pad - 72)) + 9) };
}

// The grid's bottom row is notes 0..7; the buttons below it 64..71, the
// scene buttons on the right 82..89.
Wire apcMini (int pad)
{
    if (pad < 64)
        return { 0x90, static_cast<std::uint8_t> (8 * (7 - pad / 8) + pad % 8) };
    if (pad < 72)
        return { 0x90, static_cast<std::uint8_t> (pad) };
    return { 0x90, static_cast<std::uint8_t> (82 + pad - 72) };
}

Wire generalController (int pad)
{
    return { 0x90, static_cast<std::uint8_t> (pad) };
}

const std::array<Device, 5> devices { {
    { "mk1", launchpadMk1, 0, { 0xB0, 0x00, 0x00 } },
    { "mk2", launchpadMk2, 0, { 0xF0, 0x00, 0x20, 0x29, 0x02, 0x18, 0x22, 0x00, 0xF7 } },
    { "pro", launchpadPro, 0, { 0xF0, 0x00, 0x20, 0x29, 0x02, 0x10, 0x2C, 0x03, 0xF7 } },
    { "apc", apcMini, 0x80, {} },
    { "general", generalController, 0, {} },
} };

const Device* device = nullptr;

jack_port_t* inPort = nullptr;
jack_port_t* outPort = nullptr;
// Both ring buffers carry messages as [size][bytes].
jack_ringbuffer_t* received = nullptr; // process thread -> main
jack_ringbuffer_t* toSend = nullptr;   // main -> process thread
std::atomic<bool> serverGone { false };

void writeMessage (jack_ringbuffer_t* ring, const std::uint8_t* bytes, std::uint16_t size)
{
    if (jack_ringbuffer_write_space (ring) < sizeof (size) + size)
        return;
    jack_ringbuffer_write (ring, reinterpret_cast<const char*> (&size), sizeof (size));
    jack_ringbuffer_write (ring, reinterpret_cast<const char*> (bytes), size);
}

int process (jack_nframes_t frames, void*)
{
    void* in = jack_port_get_buffer (inPort, frames);
    const auto count = jack_midi_get_event_count (in);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        jack_midi_event_t event;
        if (jack_midi_event_get (&event, in, i) == 0 && event.size <= maxMessage)
            writeMessage (received, event.buffer, static_cast<std::uint16_t> (event.size));
    }

    void* out = jack_port_get_buffer (outPort, frames);
    jack_midi_clear_buffer (out);
    std::uint8_t message[maxMessage];
    std::uint16_t size = 0;
    // At most 64 messages a cycle, so that a flood spreads over many cycles.
    for (int sent = 0; sent < 64 && jack_ringbuffer_peek (toSend, reinterpret_cast<char*> (&size), sizeof (size)) == sizeof (size); ++sent)
    {
        if (jack_ringbuffer_read_space (toSend) < sizeof (size) + size)
            break;
        jack_ringbuffer_read_advance (toSend, sizeof (size));
        jack_ringbuffer_read (toSend, reinterpret_cast<char*> (message), size);
        jack_midi_event_write (out, 0, message, size);
    }
    return 0;
}

std::optional<int> padOf (std::uint8_t status, std::uint8_t number)
{
    for (int pad = 0; pad < numPads; ++pad)
    {
        const Wire w = device->wireOf (pad);
        if (w.status == status && w.number == number)
            return pad;
    }
    return std::nullopt;
}

std::array<int, numPads> colour {};
std::array<bool, numPads> updated {};

// LED messages come back on the press's own note or controller; a note-off
// darkens the pad.
void model (const Bytes& bytes)
{
    if (! device->resetMessage.empty() && bytes == device->resetMessage)
    {
        updated.fill (false);
        return;
    }
    if (bytes.size() != 3)
        return;
    const bool noteOff = bytes[0] == 0x80;
    const auto pad = padOf (noteOff ? 0x90 : bytes[0], bytes[1]);
    if (! pad)
        return;
    colour[static_cast<std::size_t> (*pad)] = noteOff ? 0 : bytes[2];
    updated[static_cast<std::size_t> (*pad)] = true;
}

void drainReceived()
{
    std::uint16_t size = 0;
    while (jack_ringbuffer_read_space (received) >= sizeof (size))
    {
        jack_ringbuffer_read (received, reinterpret_cast<char*> (&size), sizeof (size));
        Bytes bytes (size);
        jack_ringbuffer_read (received, reinterpret_cast<char*> (bytes.data()), size);
        std::printf ("recv");
        for (auto b : bytes)
            std::printf (" %02x", b);
        std::printf ("\n");
        model (bytes);
    }
    std::fflush (stdout);
}

void send (const Bytes& bytes)
{
    writeMessage (toSend, bytes.data(), static_cast<std::uint16_t> (bytes.size()));
}

bool pressesPads (std::uint8_t status)
{
    return (status >= 0x80 && status <= 0x9F) || (status & 0xF0) == 0xB0;
}

// Random bytes in messages of 1 to 8 bytes, and every eighth message a
// system exclusive message of up to 1000 bytes, at times left unterminated.
void sendNoise (int count, bool canPress)
{
    static std::mt19937 random (12345);
    std::uniform_int_distribution<int> byte (0, 255), length (1, 8), sysexLength (2, 1000);
    for (int i = 0; i < count; ++i)
    {
        Bytes bytes;
        if (i % 8 == 7)
        {
            bytes.push_back (0xF0);
            const int n = sysexLength (random);
            for (int k = 0; k < n; ++k)
                bytes.push_back (static_cast<std::uint8_t> (byte (random) & 0x7F));
            if (i % 16 == 7)
                bytes.push_back (0xF7);
        }
        else
        {
            const int n = length (random);
            for (int k = 0; k < n; ++k)
                bytes.push_back (static_cast<std::uint8_t> (byte (random)));
            while (! canPress && pressesPads (bytes[0]))
                bytes[0] = static_cast<std::uint8_t> (byte (random));
        }
        while (jack_ringbuffer_write_space (toSend) < bytes.size() + 2)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        send (bytes);
    }
}

void command (const std::string& line)
{
    std::istringstream words (line);
    std::string verb;
    words >> verb;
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
        return;
    }
    if (verb == "forget")
    {
        updated.fill (false);
        return;
    }
    if (verb == "send")
    {
        Bytes bytes;
        unsigned value = 0;
        while (words >> std::hex >> value)
            bytes.push_back (static_cast<std::uint8_t> (value));
        if (! bytes.empty())
            send (bytes);
        return;
    }
    int number = -1;
    words >> number;
    if ((verb == "noise" || verb == "garbage") && number > 0)
        sendNoise (number, verb == "noise");
    else if ((verb == "press" || verb == "release") && number >= 0 && number < numPads)
    {
        const Wire w = device->wireOf (number);
        if (verb == "press")
            send ({ w.status, w.number, 127 });
        else
            send ({ device->releaseStatus != 0 ? device->releaseStatus : w.status, w.number, 0 });
    }
}
} // namespace

int main (int argc, char** argv)
{
    const std::string type = argc > 1 ? argv[1] : "";
    for (const auto& d : devices)
        if (type == d.name)
            device = &d;
    if (device == nullptr)
    {
        std::fprintf (stderr, "usage: velka_sim_controller mk1|mk2|pro|apc|general [CLIENT-NAME]\n");
        return 2;
    }
    const char* name = argc > 2 ? argv[2] : "controller";
    jack_client_t* client = jack_client_open (name, JackNoStartServer, nullptr);
    if (client == nullptr)
    {
        std::fprintf (stderr, "no JACK server\n");
        return 1;
    }
    received = jack_ringbuffer_create (1 << 20);
    toSend = jack_ringbuffer_create (1 << 16);
    inPort = jack_port_register (client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    outPort = jack_port_register (client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback (client, process, nullptr);
    jack_on_shutdown (client, [] (void*) { serverGone = true; }, nullptr);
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
    // Closing a client whose server has stopped can block for good.
    if (! serverGone)
        jack_client_close (client);
    return 0;
}
