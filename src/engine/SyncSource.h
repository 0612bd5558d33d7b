#pragma once

#include <array>
#include <atomic>
#include <string>

// Where the tempo and the transport come from. With "Internal" the clock
// keeps its own schedule from `bpm`; any other source only moves that
// schedule (FollowedSchedule.h) and starts and stops playback through the
// transport's own flags. The values are those stored in the settings file.
enum SyncSourceKind : int { syncInternal = 0, syncMidiClock = 1, syncJackTransport = 2, syncAbletonLink = 3 };

inline constexpr std::array<const char*, 4> syncSourceNames { "Internal", "MIDI Clock", "JACK Transport", "Ableton Link" };
constexpr int numSyncSources = static_cast<int> (syncSourceNames.size());

// The sources that can be chosen, in the order they are offered.
inline constexpr std::array<SyncSourceKind, 3> offeredSyncSources { syncInternal, syncMidiClock, syncAbletonLink };

// The setting "Sync Source"; any thread.
extern std::atomic<int> syncSource;

bool followsSyncSource();

// Chooses a source; false (nothing changed) for one that is not offered.
// Leaving a source lets go of its hold on the schedule and transport.
bool setSyncSource (int kind);

// The transport's Play while a source is followed: what it does there is the
// source's (MidiClockFollower.h, LinkFollower.h). False with "Internal".
bool syncSourceTakesPlay();

// The state of the chosen source for the lower status line, empty for
// "Internal": "MIDI Clock: following at 133.4 BPM", "Ableton Link: 2 peers,
// 128.0 BPM". now: seconds on the timeline the source's messages are
// stamped with.
std::string syncStatusText (double now);
