#pragma once

#include "engine/Scales.h"
#include "engine/SequenceData.h"

#include <array>
#include <atomic>
#include <cstdint>

// When a switch to another song asked for while playing takes place: at the
// next bar line, at the end of Tr1's loop, or at Tr1's next step. The values
// are those of the setting "Song Switch".
enum SongSwitch : int { switchNextBar = 0, switchLoopEnd = 1, switchNow = 2 };
inline constexpr std::array<const char*, 3> songSwitchNames { "Next Bar", "Loop End", "Now" };

// A song made ready for the tick: everything it plays from. At the switch
// the tick exchanges these values with the ones playing, so afterwards the
// object holds the song that played until then (its tempo only where the
// tick took the new one: not while a sync source rules the tempo).
struct PreparedSong
{
    SequenceTables tables;
    std::uint16_t bpm = defaultBpm;
    int scale = 0;
    std::uint8_t root = 0;
    int scaleBuffer[pitchClasses] {};
    int routing[numTracks] {};
    SongSwitch at = switchNextBar;
    bool tempoTaken = false; // written by the tick
};

// Message thread. Hands the tick a song to switch to at its point; false
// (nothing queued) while another is queued or a switched one waits to be
// taken. The object stays the caller's: it takes it back with one of the
// two calls below.
bool queueSongSwitch (PreparedSong* song);
// A queued song the tick has not switched to (null when none): the switch
// is cancelled.
PreparedSong* takeBackQueuedSong();
// The song handed over, once the tick switched to it (null before): it now
// holds the song that played until the switch.
PreparedSong* takeSwitchedSong();
// After takeBackQueuedSong found nothing of a song the caller had queued:
// the tick claimed it and is switching; waits the moments until the switch
// is done and takes the switched song.
PreparedSong* awaitSwitchedSong();
// Whether a song waits for its switch point.
bool songSwitchQueued();
// Whether the tick switched to a song the message thread has not taken yet:
// the live tables are the new song's already.
bool songSwitchWaiting();

// Where the bars lie for a switch at "Next Bar": the start about to be made
// begins `ticksIntoBar` ticks into a bar of `ticksPerBar` ticks. A sync
// source with bars of its own (the song position, the transport's bar, the
// Link quantum) tells it before it starts playback; a plain start begins a
// bar of four quarter notes.
void placeBar (std::int64_t ticksIntoBar, std::uint32_t ticksPerBar);
void placeBarAtStart();

// Tick only. Counts the bar (`starting`: the first tick of a start), and
// after the tick's positions moved on, switches to the queued song when its
// point has come: every note of the old song ends, every track stands at its
// new loop start to begin there on this tick, each track's channel gets its
// volume and program before the first note, the tempo changes unless a sync
// source rules it. No lock, no allocation.
void countBar (bool starting);
bool switchSongIfDue();
