#pragma once

#include "engine/SequenceData.h"

#include <atomic>
#include <cstdint>

// Playback state. Values that the message thread hands to the tick, or reads
// while the tick writes them, are atomics; the rest belongs to the tick.
extern std::atomic<int> playing;
extern int wasPlaying; // playing at the end of the previous tick
extern std::atomic<std::uint8_t> playStep[numTracks];
extern std::atomic<std::uint8_t> nextStep[numTracks];
extern std::atomic<std::uint16_t> tickInStep[numTracks]; // 0: at a step boundary
extern std::atomic<std::uint8_t> loopFirst[numTracks];
extern std::atomic<std::uint8_t> loopLast[numTracks];
extern std::atomic<std::uint8_t> restartTrack; // 255 or the track whose boundary restarts all
extern std::atomic<int> cueSet[numTracks];
extern std::atomic<int> cueWhilePlaying[numTracks];
extern std::atomic<int> cueWhileStopped[numTracks];
extern std::uint8_t cueMark[numTracks];
extern std::uint8_t savedStep[numTracks];
extern std::uint16_t savedTick[numTracks];
extern std::atomic<int> resumeSaved;
extern std::atomic<std::uint8_t> stepNotes[numTracks][notesPerStep];
extern std::atomic<std::uint8_t> soundingNotes[numTracks][notesPerStep];
extern std::atomic<int> allSkipped[numTracks];
extern std::atomic<int> muteAll;
extern std::atomic<int> blockFollow[numTracks];
extern std::atomic<int> continuePending;
extern std::atomic<int> loopSyncPending;
extern std::atomic<int> startPending; // set by every start, taken by the next tick

// Runs one tick of playback. What it did for the pads to show (the step each
// track began, block follows, the marker taken away) goes into playReport
// (engine/PlayReport.h); when the current track's part of it changed, the
// host is told at the end of the tick (Host::playbackReported).
void tick();
void normalizeNextStep (std::uint8_t track);
void cueStep (std::uint8_t step, std::uint8_t track);
void releaseTrackNotes (std::uint8_t track);

// Where a start begins: every track where it stopped, keeping the phase
// between the tracks; every track at its loop start; `track` at `step`; or
// every track where the last plain start began.
enum class StartFrom : std::uint8_t { whereStopped, loopStarts, step, lastStart };

struct StartRequest
{
    StartFrom from = StartFrom::whereStopped;
    std::uint8_t track = 0; // the track whose step `step` is
    std::uint8_t step = 0;
    bool followBlocks = true;
};

// The transport as the controller hands it over (message thread): a start as
// requested, a stop with its note-offs (what was queued for the moment of
// the stop, `stopTime` on the timeline messages are stamped with, negative
// for now, or later is taken back first), every track restarted at the next
// boundary of `track` while playing, block follow switched on (1) or off (0)
// for every track.
void startPlayback (const StartRequest& request);
void stopPlayback (double stopTime = -1.0);
void restartAtBoundary (std::uint8_t track);
void setBlockFollow (int value);

// Seeds the generators that decide, one roll per pass, whether a step with a
// probability below 100% plays (one generator per track). Start-up seeds
// them from the clock; call it while stopped.
void seedStepChance (std::uint32_t seed);

// A new sequence: stops, ends every note while the channels are still those
// of the sequence that played, has `load` put the new one into the tables
// (the caller's file code; a cleared sequence where there is none or it
// fails) and puts every track back at step 0. True when `load` succeeded.
bool resetPlayback (bool (*load)());

// The transport of a sync source, from any thread but the clock's: a start
// from the start positions (every track at its loopFirst), or from the
// position `ticks` after the start of step 0 (as our song position counts
// it, each track walked through its steps and loop); a stop with its
// note-offs. A start from the audio server's process cycle, which runs the
// clock itself, need not wake the clock thread (a wake may wait).
void startFollowedPlayback (bool fromStartPositions, std::uint32_t ticks, bool wakeClock = true);
// The same start from `ticks`, where the sync source's stop left the
// playback: a track standing inside a step there does not begin that step
// again (its start sounded before the stop); it plays on from its next
// boundary.
void resumeFollowedPlayback (std::uint32_t ticks);
// stopTime: the moment of a stop on the timeline messages are stamped with
// (negative: now); what was queued for it or later is taken back.
void stopFollowedPlayback (double stopTime = -1.0);

// The position to start from for an incoming song position, in ticks from
// the master's start (the inverse of our own song position out): the Sync
// Offset taken off, never before step 0.
std::uint32_t ticksFromSongPosition (std::int64_t songPositionTicks);

// Start-up: stopped, Tr1 current, every block 0 and followed, the time bases
// made consistent, the sequence reset as resetPlayback does with `load`, the
// chance generators seeded.
bool initialisePlayback (bool (*load)());
