#pragma once

#include <array>
#include <atomic>
#include <string>

// Where the tempo and the transport come from. With "Internal" the clock
// keeps its own schedule from `bpm`; any other source only moves that
// schedule (FollowedSchedule.h) and starts and stops playback through the
// transport's own flags.
enum SyncSourceKind : int { syncInternal = 0, syncMidiClock = 1 };

inline constexpr std::array<const char*, 2> syncSourceNames { "Internal", "MIDI Clock" };
constexpr int numSyncSources = static_cast<int> (syncSourceNames.size());

// The setting "Sync Source"; any thread.
extern std::atomic<int> syncSource;

bool followsSyncSource();

// Chooses a source; false (nothing changed) for an unknown one. Leaving a
// source lets go of its hold on the schedule and transport.
bool setSyncSource (int kind);

// The transport's Play while a source is followed: what it does there is the
// source's (MidiClockFollower.h). False with "Internal".
bool syncSourceTakesPlay();

// The state of the chosen source for the lower status line, empty for
// "Internal": "MIDI Clock: following at 133.4 BPM". now: seconds on the
// timeline the source's messages are stamped with.
std::string syncStatusText (double now);
