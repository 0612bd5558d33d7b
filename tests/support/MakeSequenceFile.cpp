// Writes a Velka.dat for the end-to-end tests into the folder given: the
// cleared sequence with middle C on every fourth step of track 1, or of the
// first TRACKS tracks; with "full-chords", four tracks of four blocks whose
// every step holds a six-note chord (step s: notes 24 + (7 s mod 96) and the
// five above).

#include "RecordingHost.h"

#include "engine/SequenceData.h"
#include "files/SequenceFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
void fillWithChords()
{
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        setBlocks (t, maxBlocks);
        for (int s = 0; s < numSteps; ++s)
            for (std::uint8_t slot = 0; slot < notesPerStep; ++slot)
                steps[t][s].Note[slot] = static_cast<std::uint8_t> (24 + (s * 7) % 96 + slot);
    }
}
} // namespace

int main (int argc, char** argv)
{
    const bool chords = argc == 3 && std::strcmp (argv[2], "full-chords") == 0;
    const int tracks = argc == 3 && ! chords ? std::atoi (argv[2]) : 1;
    if (argc < 2 || argc > 3 || tracks < 1 || tracks > numTracks)
    {
        std::fprintf (stderr, "usage: make_sequence_file FOLDER [TRACKS | full-chords]\n");
        return 2;
    }
    RecordingHost recorder;
    recorder.folder = argv[1];
    clearSequenceData();
    if (chords)
        fillWithChords();
    else
        for (int t = 0; t < tracks; ++t)
            for (std::uint8_t s = 0; s < stepsPerBlock; s += 4)
                steps[t][s].Note[0] = 60;
    return saveSequenceData() ? 0 : 1;
}
