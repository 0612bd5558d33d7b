#include "engine/SongSwitch.h"

#include "engine/OutputRouting.h"
#include "engine/Playback.h"
#include "engine/SyncSource.h"

#include <algorithm>
#include <thread>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr std::uint32_t quartersPerPlainBar = 4;

// The queued song with its switch point in the low bits, so that the tick
// judges the point without reading the object, which the message thread may
// take back and free until the tick has claimed it.
std::atomic<std::uintptr_t> queued { 0 };
std::atomic<PreparedSong*> switched { nullptr };
constexpr std::uintptr_t pointBits = 3;
static_assert (alignof (PreparedSong) > pointBits && songSwitchNames.size() <= pointBits + 1);

std::uintptr_t queuedWord (PreparedSong* song) { return reinterpret_cast<std::uintptr_t> (song) | (static_cast<std::uintptr_t> (song->at) & pointBits); }
PreparedSong* songOf (std::uintptr_t word) { return reinterpret_cast<PreparedSong*> (word & ~pointBits); }
SongSwitch pointOf (std::uintptr_t word) { return static_cast<SongSwitch> (word & pointBits); }

// The bar the next start begins in, and the position in the bar (tick).
std::atomic<std::uint32_t> startTicksIntoBar { 0 };
std::atomic<std::uint32_t> startTicksPerBar { 0 };
std::uint32_t ticksIntoBar = 0;
std::uint32_t ticksPerBar = 0;

template <typename Table>
void exchangeTable (Table& live, Table& other)
{
    auto* a = reinterpret_cast<std::uint8_t*> (&live);
    auto* b = reinterpret_cast<std::uint8_t*> (&other);
    std::swap_ranges (a, a + sizeof (Table), b);
}

template <typename Value, typename Atomic>
void exchangeValue (Atomic& live, Value& other)
{
    other = static_cast<Value> (live.exchange (other, relaxed));
}

bool pointHasCome (SongSwitch at)
{
    const bool tr1AtBoundary = tickInStep[0].load (relaxed) == 0;
    switch (at)
    {
        case switchLoopEnd:
            // Tr1 crosses a boundary back to its loop start (or an earlier step).
            return tr1AtBoundary && allSkipped[0].load (relaxed) == 0
                   && nextStep[0].load (relaxed) <= playStep[0].load (relaxed);
        case switchNow: return tr1AtBoundary;
        case switchNextBar:
        default: return ticksIntoBar == 0;
    }
}

void exchangeSong (PreparedSong& song)
{
    // The old song's notes end on the channels and destinations they sound on.
    for (std::uint8_t t = 0; t < numTracks; ++t)
        releaseTrackNotes (t);

    exchangeTable (steps, song.tables.steps);
    exchangeTable (trackProps, song.tables.props);
    exchangeTable (trackChannel, song.tables.channel);
    exchangeTable (channelVolume, song.tables.volume);
    exchangeTable (channelProgram, song.tables.program);
    exchangeValue (scale, song.scale);
    exchangeValue (root, song.root);
    for (int pc = 0; pc < pitchClasses; ++pc)
        exchangeValue (scaleBuffer[pc], song.scaleBuffer[pc]);
    for (std::uint8_t t = 0; t < numTracks; ++t)
        exchangeValue (routing[t], song.routing[t]);
    song.tempoTaken = ! followsSyncSource();
    if (song.tempoTaken)
        exchangeValue (bpm, song.bpm);

    restartTrack.store (none, relaxed);
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        const PlayRange range = playRangeFromLoop (t);
        loopFirst[t].store (range.first, relaxed);
        loopLast[t].store (range.last, relaxed);
        nextStep[t].store (range.first, relaxed);
        tickInStep[t].store (0, relaxed);
        cueMark[t] = none;
        cueSet[t].store (0, relaxed);
        cueWhilePlaying[t].store (0, relaxed);
        allSkipped[t].store (0, relaxed);
        normalizeNextStep (t);
        sendChannelSettings (t, true);
    }
    // Not a wrap or jump of Tr1: the clock goes on without a song position.
    loopSyncPending.store (0, relaxed);
}
} // namespace

bool queueSongSwitch (PreparedSong* song)
{
    if (song == nullptr || switched.load (std::memory_order_acquire) != nullptr)
        return false;
    std::uintptr_t expected = 0;
    return queued.compare_exchange_strong (expected, queuedWord (song), std::memory_order_release, relaxed);
}

PreparedSong* takeBackQueuedSong() { return songOf (queued.exchange (0, std::memory_order_acquire)); }

PreparedSong* takeSwitchedSong() { return switched.exchange (nullptr, std::memory_order_acquire); }

PreparedSong* awaitSwitchedSong()
{
    // The tick claimed the song and is exchanging the tables: a few
    // microseconds without a lock or a wait on its side.
    PreparedSong* song = takeSwitchedSong();
    for (; song == nullptr; song = takeSwitchedSong())
        std::this_thread::yield();
    return song;
}

bool songSwitchQueued() { return queued.load (relaxed) != 0; }

bool songSwitchWaiting() { return switched.load (std::memory_order_acquire) != nullptr; }

void placeBar (std::int64_t intoBar, std::uint32_t perBar)
{
    const std::int64_t length = std::max<std::uint32_t> (perBar, 1);
    startTicksPerBar.store (static_cast<std::uint32_t> (length), relaxed);
    startTicksIntoBar.store (static_cast<std::uint32_t> ((intoBar % length + length) % length), relaxed);
}

void placeBarAtStart() { placeBar (0, quartersPerPlainBar * timeBase.load (relaxed)); }

void countBar (bool starting)
{
    if (starting)
    {
        ticksPerBar = std::max<std::uint32_t> (startTicksPerBar.load (relaxed), 1);
        ticksIntoBar = startTicksIntoBar.load (relaxed) % ticksPerBar;
        return;
    }
    if (++ticksIntoBar >= ticksPerBar)
        ticksIntoBar = 0;
}

bool switchSongIfDue()
{
    std::uintptr_t word = queued.load (relaxed);
    if (word == 0 || wasPlaying == 0 || switched.load (relaxed) != nullptr || ! pointHasCome (pointOf (word)))
        return false;
    // The message thread may take the song back at this moment: whoever
    // takes it from the queue owns the switch.
    if (! queued.compare_exchange_strong (word, 0, std::memory_order_acquire, relaxed))
        return false;
    PreparedSong* song = songOf (word);
    exchangeSong (*song);
    switched.store (song, std::memory_order_release);
    return true;
}
