// Writes a Velka.dat for the end-to-end tests into the folder given: the
// cleared sequence with middle C on every fourth step of track 1.

#include "RecordingHost.h"

#include "engine/SequenceData.h"
#include "files/SequenceFile.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: make_sequence_file FOLDER\n");
        return 2;
    }
    RecordingHost recorder;
    recorder.folder = argv[1];
    clearSequenceData();
    for (std::uint8_t s = 0; s < stepsPerBlock; s += 4)
        steps[0][s].Note[0] = 60;
    return saveSequenceData() ? 0 : 1;
}
