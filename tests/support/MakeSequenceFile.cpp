// Writes a Velka.dat for the end-to-end tests into the folder given: the
// cleared sequence with middle C on every fourth step of track 1, or of the
// first TRACKS tracks.

#include "RecordingHost.h"

#include "engine/SequenceData.h"
#include "files/SequenceFile.h"

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    const int tracks = argc == 3 ? std::atoi (argv[2]) : 1;
    if (argc < 2 || argc > 3 || tracks < 1 || tracks > numTracks)
    {
        std::fprintf (stderr, "usage: make_sequence_file FOLDER [TRACKS]\n");
        return 2;
    }
    RecordingHost recorder;
    recorder.folder = argv[1];
    clearSequenceData();
    for (int t = 0; t < tracks; ++t)
        for (std::uint8_t s = 0; s < stepsPerBlock; s += 4)
            steps[t][s].Note[0] = 60;
    return saveSequenceData() ? 0 : 1;
}
