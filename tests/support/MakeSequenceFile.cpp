// Writes a Velka.dat for the end-to-end tests into the folder given: the
// cleared sequence with middle C on every fourth step of track 1, or of the
// first TRACKS tracks; with "full-chords", four tracks of four blocks whose
// every step holds a six-note chord (step s: notes 24 + (7 s mod 96) and the
// five above); with "sixteenths", track 1 as two blocks of "1/16" steps whose
// step s sounds note 36 + s for half the step (so a note names the step that
// played it); with "held", one note on track 1 held through its block.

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

void sixteenthsNamingTheirStep()
{
    constexpr std::uint8_t sixteenth = 4;
    constexpr std::uint8_t halfGate = 1;
    trackProps[0].StepTime = sixteenth;
    setBlocks (0, 2);
    for (std::uint8_t s = 0; s < 2 * stepsPerBlock; ++s)
    {
        steps[0][s].Note[0] = static_cast<std::uint8_t> (36 + s);
        steps[0][s].GateTime = halfGate;
    }
}

// Middle C on step 0 of track 1 at its longest gate, held by ties through
// the rest of the block: one note that sounds for the whole block.
void heldNote()
{
    constexpr std::uint8_t longestGate = 3;
    steps[0][0].Note[0] = 60;
    setGateLevel (0, 0, longestGate);
    for (std::uint8_t s = 1; s < stepsPerBlock; ++s)
        steps[0][s].MuteTie = muteTieTie;
}

struct Layout
{
    const char* name;
    void (*fill)();
};
constexpr Layout layouts[] { { "full-chords", fillWithChords }, { "sixteenths", sixteenthsNamingTheirStep }, { "held", heldNote } };

const Layout* layoutNamed (const char* name)
{
    for (const auto& layout : layouts)
        if (std::strcmp (name, layout.name) == 0)
            return &layout;
    return nullptr;
}
} // namespace

int main (int argc, char** argv)
{
    const Layout* layout = argc == 3 ? layoutNamed (argv[2]) : nullptr;
    const int tracks = argc == 3 && layout == nullptr ? std::atoi (argv[2]) : 1;
    if (argc < 2 || argc > 3 || tracks < 1 || tracks > numTracks)
    {
        std::fprintf (stderr, "usage: make_sequence_file FOLDER [TRACKS | full-chords | sixteenths | held]\n");
        return 2;
    }
    RecordingHost recorder;
    recorder.folder = argv[1];
    clearSequenceData();
    if (layout != nullptr)
        layout->fill();
    else
        for (int t = 0; t < tracks; ++t)
            for (std::uint8_t s = 0; s < stepsPerBlock; s += 4)
                steps[t][s].Note[0] = 60;
    return saveSequenceData() ? 0 : 1;
}
