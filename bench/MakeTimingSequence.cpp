// Writes the Velka.dat that scripts/timing-figures plays into the folder
// given: track 1 a "1/16" note on every step (channel 1, the measured grid),
// tracks 2-4 "1/32" six-note chords on every step (channels 2-4), the
// busiest ordinary load for the clock. Track 4's chords last half their
// step, so that the silence between them shows each onset in its sound.

#include "RecordingHost.h"

#include "engine/SequenceData.h"
#include "files/SequenceFile.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: velka_make_timing_sequence FOLDER\n");
        return 2;
    }
    RecordingHost recorder;
    recorder.folder = argv[1];
    clearSequenceData();
    constexpr std::uint8_t sixteenth = 4;
    constexpr std::uint8_t thirtySecond = 5;
    constexpr std::uint8_t halfStepGate = 1;
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        setStepTime (t, t == 0 ? sixteenth : thirtySecond);
        for (int s = 0; s < numSteps; ++s)
        {
            auto& step = steps[t][s];
            step.Note[0] = 60;
            for (int j = 1; t > 0 && j < notesPerStep; ++j)
                step.Note[j] = static_cast<std::uint8_t> (36 + t * 12 + j * 3 + s % 7);
            if (t == numTracks - 1)
                step.GateTime = halfStepGate;
        }
    }
    return saveSequenceData() ? 0 : 1;
}
