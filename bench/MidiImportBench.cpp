// What an import of a MIDI file costs, read from memory and laid on track 1,
// for files that start N notes of one key and then end them all (every
// note-off finds N sounding notes of its key), up to the largest file read.
// "same tick": every note starts at tick 0, so every note is taken and
// paired. "sixteenths": the notes run on past step 128, so the import is
// cut short there and the rest is only counted. The notes per second should
// stay about the same as N grows; the fit printed at the end names the growth.

#include "RepeatedNoteFile.h"

#include "engine/SequenceData.h"
#include "files/MidiFileReader.h"
#include "files/MidiImport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
// Each note is a note-on and a note-off of 3 bytes (delta, key, velocity).
constexpr std::int64_t bytesPerNote = 6;
constexpr std::int64_t largestCount = (static_cast<std::int64_t> (maxMidiFileBytes) - 64) / bytesPerNote;

void importFile (benchmark::State& state, std::uint32_t spacing)
{
    const auto count = static_cast<std::size_t> (state.range (0));
    const auto bytes = repeatedNoteFile (count, spacing);
    clearSequenceData();
    for (auto _ : state)
    {
        const auto read = readMidiFile (bytes.data(), bytes.size());
        const auto outcome = importMidiContents (read.contents, 0, -1);
        benchmark::DoNotOptimize (outcome.notesPlaced);
    }
    forgetMidiImport();
    state.SetComplexityN (state.range (0));
    state.counters["file_MiB"] = static_cast<double> (bytes.size()) / (1024.0 * 1024.0);
    state.counters["notes_per_s"] = benchmark::Counter (static_cast<double> (count), benchmark::Counter::kIsIterationInvariantRate);
}

void sizes (benchmark::internal::Benchmark* b)
{
    for (std::int64_t n = 1000; n < largestCount; n *= 4)
        b->Arg (n);
    b->Arg (largestCount);
    b->Unit (benchmark::kMillisecond)->Complexity();
}

void BM_ImportSameTick (benchmark::State& state) { importFile (state, 0); }
void BM_ImportSixteenths (benchmark::State& state) { importFile (state, 24); }
} // namespace

BENCHMARK (BM_ImportSameTick)->Apply (sizes);
BENCHMARK (BM_ImportSixteenths)->Apply (sizes);
