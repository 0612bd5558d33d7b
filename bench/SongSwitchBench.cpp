// What a song switch costs: the tick that exchanges the tables with a
// prepared song (beside a plain busy tick, and the heap allocations it
// made: the global operator new counts them in this binary), and the
// message thread's way from a request to a song handed to the tick (the
// file read, checked and prepared).

#include "AllocationCounter.h"
#include "BusySequence.h"
#include "CountingHost.h"

#include "engine/Playback.h"
#include "engine/SongSwitch.h"
#include "files/Song.h"
#include "files/SongLibrary.h"
#include "files/SongSession.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <memory>

namespace
{
using allocationCounter::allocations;
using allocationCounter::counting;

std::unique_ptr<PreparedSong> preparedCopy()
{
    auto song = std::make_unique<PreparedSong>();
    captureSequenceTables (song->tables);
    song->at = switchNextBar;
    return song;
}

// Busy playback with a bar of one tick, so that every tick is a bar line.
void startBusyWithBarsOfOneTick()
{
    prepareBusySequence();
    startPlayback ({});
    placeBar (0, 1);
    tick();
}

void tickBusyPlain (benchmark::State& state)
{
    CountingHost host;
    setHost (&host);
    startBusyWithBarsOfOneTick();
    for (auto _ : state)
        tick();
    stopPlayback();
    setHost (nullptr);
}

void tickThatSwitches (benchmark::State& state)
{
    CountingHost host;
    setHost (&host);
    startBusyWithBarsOfOneTick();
    auto other = preparedCopy();
    allocations = 0;
    long switches = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        queueSongSwitch (other.get());
        state.ResumeTiming();
        counting = true;
        tick();
        counting = false;
        state.PauseTiming();
        switches += takeSwitchedSong() == other.get() ? 1 : 0;
        state.ResumeTiming();
    }
    stopPlayback();
    setHost (nullptr);
    state.counters["switches"] = static_cast<double> (switches);
    state.counters["allocations"] = static_cast<double> (allocations.load());
}

// Request to prepared song: openSong while playing reads NAME.velka, checks
// it, prepares the tick's copy and queues it; the queued switch is
// cancelled again outside the timing.
void requestToPreparedSong (benchmark::State& state)
{
    CountingHost host;
    setHost (&host);
    const auto folder = std::filesystem::temp_directory_path() / "velka-song-switch-bench";
    std::filesystem::create_directories (folder);
    songFolder = folder.string();
    currentSong.clear();
    prepareBusySequence();
    saveSongAs ("Bench", true);
    currentSong = "Playing";
    playing = 1;
    long queued = 0;
    for (auto _ : state)
    {
        openSong ("Bench");
        state.PauseTiming();
        queued += queuedSongName() == "Bench" ? 1 : 0;
        cancelSongSwitch();
        state.ResumeTiming();
    }
    playing = 0;
    currentSong.clear();
    std::filesystem::remove_all (folder);
    setHost (nullptr);
    state.counters["queued"] = static_cast<double> (queued);
}
} // namespace

BENCHMARK (tickBusyPlain);
BENCHMARK (tickThatSwitches);
BENCHMARK (requestToPreparedSong)->Unit (benchmark::kMicrosecond);
