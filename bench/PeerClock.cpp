/*
 * Starts jack_midi_clock as a child process that writes into one recorder port, rolls the JACK
 * transport, and polls that port until clocks arrive.
 */
#include "PeerClock.h"

#include "ChildProcess.h"

#include <chrono>
#include <string>
#include <thread>

pid_t startJackMidiClock (ArrivalRecorder& recorder, std::size_t port, int tempo)
{
    // -B: this tempo, whatever a timecode master says; -P, -T: clocks only.
    const pid_t pid = startChildProcess ({ "jack_midi_clock", "-b", std::to_string (tempo), "-B", "-P", "-T",
                                           recorder.portName (port) });
    if (pid <= 0)
        return -1;
    jack_transport_start (recorder.jackClient());
    // Up to 100 polls 50 ms apart, about five seconds in all; four arrivals count as the clock
    // running.
    for (int wait = 0; wait < 100; ++wait)
    {
        if (recorder.arrivals (port).size() >= 4)
            return pid;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    stopChildProcess (pid);
    return -1;
}
