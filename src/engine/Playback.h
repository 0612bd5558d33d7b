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

// Pads with a meaning for the transport: 39 (resume from the last start
// position) and 47 (block follow off).
constexpr int resumePad = 39;
constexpr int blockFollowPad = 47;

void tick();
void normalizeNextStep (std::uint8_t track);
void togglePlay();
void cueStep (std::uint8_t step, std::uint8_t track);
void releaseTrackNotes (std::uint8_t track);

// Message thread: what ticks asked for since the last call. A block follow of
// the current track ends the step preview and the notes of the key pads.
void carryOutPlaybackRequests();

// Seeds the generators that decide, one roll per pass, whether a step with a
// probability below 100% plays (one generator per track). Start-up seeds
// them from the clock; call it while stopped.
void seedStepChance (std::uint32_t seed);

void resetPlayback (int resume);

// The transport of a sync source, from any thread but the clock's: a start
// from the start positions (every track at its loopFirst), or from the
// position `ticks` after the start of step 0 (as our song position counts
// it, each track walked through its steps and loop); a stop with its
// note-offs. A start from the audio server's process cycle, which runs the
// clock itself, need not wake the clock thread (a wake may wait).
void startFollowedPlayback (bool fromStartPositions, std::uint32_t ticks, bool wakeClock = true);
void stopFollowedPlayback();

// The position to start from for an incoming song position, in ticks from
// the master's start (the inverse of our own song position out): the Sync
// Offset taken off, never before step 0.
std::uint32_t ticksFromSongPosition (std::int64_t songPositionTicks);
void initialiseSequencer();
