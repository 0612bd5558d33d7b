// Timing of MIDI output through the JACK backend, on a private dummy server
// (48000 Hz, 256-frame periods), beside Debian's jack_midi_clock on the same
// server in the same run. A high-priority thread sends one MIDI clock every
// interval, waking in 1 ms steps as the sequencer clock's timer does;
// jack_midi_clock sends its own clock at the same tempo from its process
// cycle. One recording client takes both on two ports and notes the frame at
// which each clock arrives. Printed for each: clocks received and lost, the
// share of intervals exact to one frame, and the interval error (p50, p99,
// max, in microseconds); once with our clocks stamped with their scheduled
// time and once sent as "now" for comparison, with the lateness of the
// sending thread itself.

#include "ArrivalRecorder.h"
#include "IntervalFigures.h"
#include "PeerClock.h"

#include "ChildProcess.h"
#include "PrivateJackServer.h"

#include "midi/JackMidiBackend.h"
#include "midi/Timeline.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
constexpr int messagesPerRun = 400;
constexpr int tempo = 120;
constexpr double intervalSeconds = 60.0 / (tempo * 24.0); // MIDI clock: 1000 frames
constexpr double intervalFrames = intervalSeconds * PrivateJackServer::sampleRate;
enum RecorderPort : std::size_t { ours, peer };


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
        const double start = timeline::now() + 0.1;
        for (int k = 0; k < messagesPerRun; ++k)
        {
            const double due = start + k * intervalSeconds;
            // Wakes in 1 ms steps like the sequencer clock's timer, so the
            // send is up to a millisecond (plus scheduling) late.
            while (timeline::now() < due)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            const double now = timeline::now();
            port.send (clock, stamped ? due : -1.0);
            lateness.push_back ((now - due) * 1.0e6);
        }
    });
    sender.join();
    return lateness;
}

void run (MidiOutputPort& port, ArrivalRecorder& recorder, bool stamped)
{
    recorder.clear();
    auto lateness = sendClocks (port, stamped);
    std::this_thread::sleep_for (std::chrono::milliseconds (200)); // the last one's latency, and more
    const auto ourArrivals = recorder.arrivals (ours);
    if (ourArrivals.empty())
    {
        std::printf ("  none of our clocks arrived\n");
        return;
    }
    const auto first = ourArrivals.front().frame;
    const auto last = ourArrivals.back().frame;

    auto ourFigures = measureIntervals (framesWhere (ourArrivals, isMidiClock, first, last), intervalFrames, PrivateJackServer::sampleRate);
    ourFigures.lost = messagesPerRun - ourFigures.received;
    const auto peerFigures = measureIntervals (framesWhere (recorder.arrivals (peer), isMidiClock, first, last), intervalFrames,
                                               PrivateJackServer::sampleRate);

    std::sort (lateness.begin(), lateness.end());
    char senderLateness[96];
    std::snprintf (senderLateness, sizeof senderLateness, "(sender late p50 %.0f, p99 %.0f, max %.0f us)",
                   lateness[lateness.size() / 2], lateness[lateness.size() * 99 / 100], lateness.back());

    std::printf ("%s:\n", stamped ? "Our clocks stamped with their scheduled time" : "Our clocks sent as \"now\" (for comparison)");
    printIntervalTableHeader();
    printIntervalRow ("JackMidiBackend", ourFigures, senderLateness);
    printIntervalRow ("jack_midi_clock, same window", peerFigures);
}

} // namespace

int main()
{
    PrivateJackServer server (PrivateJackServer::Mode::asynchronous);
    if (! server.start())
    {
        std::printf ("could not start a dummy JACK server (jackd)\n");
        return 1;
    }
    ArrivalRecorder recorder ("timing-probe", { "velka", "peer" });
    if (! recorder.isOpen())
    {
        std::printf ("could not open the recording client\n");
        return 1;
    }
    const pid_t peerPid = startJackMidiClock (recorder, peer, tempo);
    if (peerPid < 0)
    {
        std::printf ("jack_midi_clock did not send (is the jack-midi-clock package installed?)\n");
        return 1;
    }

    JackMidiBackend backend;
    const auto target = juce::String (recorder.portName (ours));
    auto port = backend.openOutput ({ target, target }, "Bench Out");
    if (port == nullptr)
    {
        stopChildProcess (peerPid);
        std::printf ("could not open the JACK output\n");
        return 1;
    }

    std::printf ("JACK MIDI output timing: %d clocks every %.3f ms, %d Hz, %d-frame periods (one frame = %.1f us);\n"
                 "interval error against the nearest whole interval, lost = missing from the stream\n",
                 messagesPerRun, intervalSeconds * 1000.0, PrivateJackServer::sampleRate,
                 PrivateJackServer::periodFrames, 1.0e6 / PrivateJackServer::sampleRate);
    run (*port, recorder, true);
    run (*port, recorder, false);
    port.reset();
    stopChildProcess (peerPid);
    return 0;
}
