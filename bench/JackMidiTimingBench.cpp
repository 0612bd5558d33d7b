// Timing of MIDI output through the JACK backend, on a private dummy server
// (48000 Hz, 256-frame periods). A high-priority thread sends one message
// every interval, waking in 1 ms steps as the clock thread does, and another JACK client
// records the frame at which each arrives. Printed: the error of the
// arrival intervals against the intended interval, in microseconds, once
// with every message stamped with its scheduled time and once sent as "now"
// for comparison, and the lateness of the sending thread itself.

#include "PrivateJackServer.h"

#include "midi/JackMidiBackend.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
constexpr int messagesPerRun = 400;
constexpr double intervalSeconds = 60.0 / (120.0 * 24.0); // MIDI clock at 120 bpm: 1000 frames

double hiResSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

// A JACK client that records the absolute frame of every incoming event.
class ArrivalRecorder
{
public:
    ArrivalRecorder()
    {
        jack_status_t status {};
        client = jack_client_open ("timing-probe", JackNoStartServer, &status);
        if (client == nullptr)
            return;
        port = jack_port_register (client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback (client, process, this);
        jack_activate (client);
    }

    ~ArrivalRecorder()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    bool isOpen() const { return port != nullptr; }
    void reset() { count.store (0); }
    int received() const { return count.load (std::memory_order_acquire); }
    jack_nframes_t frame (int i) const { return frames[static_cast<size_t> (i)]; }

private:
    static int process (jack_nframes_t n, void* arg)
    {
        auto& self = *static_cast<ArrivalRecorder*> (arg);
        void* buffer = jack_port_get_buffer (self.port, n);
        const auto start = jack_last_frame_time (self.client);
        const auto events = jack_midi_get_event_count (buffer);
        for (std::uint32_t e = 0; e < events; ++e)
        {
            jack_midi_event_t event;
            const int i = self.count.load (std::memory_order_relaxed);
            if (jack_midi_event_get (&event, buffer, e) == 0 && i < messagesPerRun)
            {
                self.frames[static_cast<size_t> (i)] = start + event.time;
                self.count.store (i + 1, std::memory_order_release);
            }
        }
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::array<jack_nframes_t, messagesPerRun> frames {};
    std::atomic<int> count { 0 };
};

struct Figures
{
    double p50, p99, max;
};

Figures summarise (std::vector<double> values)
{
    if (values.empty())
        return { 0, 0, 0 };
    std::sort (values.begin(), values.end());
    auto at = [&] (double q) { return values[static_cast<size_t> (q * static_cast<double> (values.size() - 1))]; };
    return { at (0.5), at (0.99), values.back() };
}

void raisePriority()
{
    sched_param param {};
    param.sched_priority = sched_get_priority_max (SCHED_FIFO) - 1;
    if (pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) != 0)
        std::printf ("  (sender runs without real-time priority)\n");
}

// Sends messagesPerRun clocks; returns the sender's lateness per message in us.
std::vector<double> sendClocks (MidiOutputPort& port, bool stamped)
{
    std::vector<double> lateness;
    std::thread sender ([&]
    {
        raisePriority();
        const auto clock = juce::MidiMessage::midiClock();
        const double start = hiResSeconds() + 0.1;
        for (int k = 0; k < messagesPerRun; ++k)
        {
            const double due = start + k * intervalSeconds;
            // Wakes in 1 ms steps like the sequencer clock's timer, so the
            // send is up to a millisecond (plus scheduling) late.
            while (hiResSeconds() < due)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            const double now = hiResSeconds();
            port.send (clock, stamped ? due : -1.0);
            lateness.push_back ((now - due) * 1.0e6);
        }
    });
    sender.join();
    return lateness;
}

void report (const char* label, const Figures& f)
{
    std::printf ("  %-34s p50 %8.1f us   p99 %8.1f us   max %8.1f us\n", label, f.p50, f.p99, f.max);
}

bool run (MidiOutputPort& port, ArrivalRecorder& recorder, bool stamped)
{
    recorder.reset();
    const auto lateness = sendClocks (port, stamped);
    for (int wait = 0; wait < 200 && recorder.received() < messagesPerRun; ++wait)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    if (recorder.received() < messagesPerRun)
    {
        std::printf ("  only %d of %d messages arrived\n", recorder.received(), messagesPerRun);
        return false;
    }

    std::vector<double> errors;
    for (int i = 1; i < messagesPerRun; ++i)
    {
        const double frames = static_cast<double> (static_cast<std::int32_t> (recorder.frame (i) - recorder.frame (i - 1)));
        const double interval = frames * 1.0e6 / PrivateJackServer::sampleRate;
        errors.push_back (std::abs (interval - intervalSeconds * 1.0e6));
    }
    std::printf ("%s:\n", stamped ? "Messages stamped with their scheduled time" : "Messages sent as \"now\" (for comparison)");
    report ("arrival interval error", summarise (errors));
    report ("sending thread lateness", summarise (lateness));
    return true;
}
} // namespace

int main()
{
    PrivateJackServer server;
    if (! server.start())
    {
        std::printf ("could not start a dummy JACK server (jackd)\n");
        return 1;
    }
    ArrivalRecorder recorder;
    if (! recorder.isOpen())
    {
        std::printf ("could not open the recording client\n");
        return 1;
    }

    JackMidiBackend backend;
    auto port = backend.openOutput ({ "timing-probe:in", "timing-probe:in" }, "Bench Out");
    if (port == nullptr)
    {
        std::printf ("could not open the JACK output\n");
        return 1;
    }

    std::printf ("JACK MIDI output timing: %d messages every %.3f ms, %d Hz, %d-frame periods (one frame = %.1f us)\n",
                 messagesPerRun, intervalSeconds * 1000.0, PrivateJackServer::sampleRate,
                 PrivateJackServer::periodFrames, 1.0e6 / PrivateJackServer::sampleRate);
    const bool ok = run (*port, recorder, true) && run (*port, recorder, false);
    port.reset();
    return ok ? 0 : 1;
}
