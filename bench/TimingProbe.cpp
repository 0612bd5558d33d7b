// The recording side of scripts/timing-figures: an independent JACK client
// with three MIDI inputs, "clock" and "notes" for the program under test and
// "peer" for Debian's jack_midi_clock, which it starts at the same tempo on
// the same server, and a second client, "timing-probe-audio", whose audio
// input "in" takes the program's sound and notes the onsets of its notes.
// It records until its standard input closes, then prints one row per
// stream: received and lost events, the share of intervals exact to one
// frame, and the interval error (p50, p99, max) against the intended grid,
// over the span of the program's clock.
//
// usage: velka_timing_probe TEMPO NOTE_INTERVAL_FRAMES ONSET_INTERVAL_FRAMES [DUMP_FOLDER]
// With a folder, every arrival ("frame byte0 byte1 byte2" in clock.txt,
// notes.txt, peer.txt), every onset (onsets.txt) and every cycle ("frame
// usecs" in cycles.txt) is written there as well, for looking at single
// errors.

#include "ArrivalRecorder.h"
#include "IntervalFigures.h"
#include "OnsetRecorder.h"
#include "PeerClock.h"

#include "ChildProcess.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{
enum Port : std::size_t { clockPort, notesPort, peerPort };

void dumpArrivals (const std::string& path, const std::vector<ArrivalRecorder::Arrival>& arrivals)
{
    std::ofstream out (path);
    for (const auto& a : arrivals)
        out << a.frame << ' ' << int (a.bytes[0]) << ' ' << int (a.bytes[1]) << ' ' << int (a.bytes[2]) << '\n';
}

void dumpFrames (const std::string& path, const std::vector<jack_nframes_t>& frames)
{
    std::ofstream out (path);
    for (const auto f : frames)
        out << f << '\n';
}

void dumpCycles (const std::string& path, const std::vector<ArrivalRecorder::Cycle>& cycles)
{
    std::ofstream out (path);
    for (const auto& c : cycles)
        out << c.frame << ' ' << c.usecs << '\n';
}

bool isNoteOnOfChannelOne (const ArrivalRecorder::Arrival& a)
{
    return a.bytes[0] == 0x90 && a.bytes[2] != 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4 && argc != 5)
    {
        std::fprintf (stderr, "usage: velka_timing_probe TEMPO NOTE_INTERVAL_FRAMES ONSET_INTERVAL_FRAMES [DUMP_FOLDER]\n");
        return 2;
    }
    const int tempo = std::atoi (argv[1]);
    const double noteFrames = std::atof (argv[2]);
    const double onsetFrames = std::atof (argv[3]);

    ArrivalRecorder recorder ("timing-probe", { "clock", "notes", "peer" }, 1 << 18);
    if (! recorder.isOpen())
    {
        std::fprintf (stderr, "could not open the recording client\n");
        return 1;
    }
    OnsetRecorder onsetRecorder ("timing-probe-audio");
    if (! onsetRecorder.isOpen())
    {
        std::fprintf (stderr, "could not open the audio recording client\n");
        return 1;
    }
    const double sampleRate = jack_get_sample_rate (recorder.jackClient());
    const pid_t peerPid = startJackMidiClock (recorder, peerPort, tempo);
    if (peerPid < 0)
    {
        std::fprintf (stderr, "jack_midi_clock did not send\n");
        return 1;
    }
    std::printf ("ready\n");
    std::fflush (stdout);

    for (std::string line; std::getline (std::cin, line);)
    {
    }
    // Taken before jack_midi_clock leaves: a client leaving the graph can
    // cost the other clients' messages of that cycle.
    const auto ourClocks = recorder.arrivals (clockPort);
    const auto ourNotes = recorder.arrivals (notesPort);
    const auto peerClocks = recorder.arrivals (peerPort);
    const auto onsets = onsetRecorder.onsets();
    stopChildProcess (peerPid);
    if (argc == 5)
    {
        const std::string folder = argv[4];
        dumpFrames (folder + "/onsets.txt", onsets);
        dumpArrivals (folder + "/clock.txt", ourClocks);
        dumpArrivals (folder + "/notes.txt", ourNotes);
        dumpArrivals (folder + "/peer.txt", peerClocks);
        dumpCycles (folder + "/cycles.txt", recorder.cycles());
    }

    std::size_t first = 0;
    while (first < ourClocks.size() && ! isMidiClock (ourClocks[first]))
        ++first;
    if (first == ourClocks.size())
    {
        std::fprintf (stderr, "no clock arrived from the program\n");
        return 1;
    }
    const auto from = ourClocks[first].frame;
    const auto to = ourClocks.back().frame;
    const double clockFrames = sampleRate * 60.0 / (tempo * 24.0);

    std::printf ("over %.1f s of the program's clock, %.0f Hz:\n", static_cast<double> (to - from) / sampleRate, sampleRate);
    printIntervalTableHeader();
    printIntervalRow ("Velka MIDI clock", measureIntervals (framesWhere (ourClocks, isMidiClock, from, to), clockFrames, sampleRate));
    printIntervalRow ("Velka note-ons, \"1/16\" track",
                      measureIntervals (framesWhere (ourNotes, isNoteOnOfChannelOne, from, to), noteFrames, sampleRate));
    std::vector<jack_nframes_t> onsetsInSpan;
    for (const auto f : onsets)
        if (inSpan (f, from, to))
            onsetsInSpan.push_back (f);
    printIntervalRow ("Velka test sound onsets, \"1/32\"", measureIntervals (onsetsInSpan, onsetFrames, sampleRate));
    printIntervalRow ("jack_midi_clock, same server",
                      measureIntervals (framesWhere (peerClocks, isMidiClock, from, to), clockFrames, sampleRate));
    return 0;
}
