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

// The sources that can be chosen, in the order they are offered (see
// syncSourceOffered for the one a build may leave out).
inline constexpr std::array<SyncSourceKind, 4> offeredSyncSources { syncInternal, syncMidiClock, syncJackTransport, syncAbletonLink };

// The setting "Sync Source"; any thread.
extern std::atomic<int> syncSource;

bool followsSyncSource();

// Chooses a source; false (nothing changed) for one that is not offered.
// Leaving a source lets go of its hold on the schedule and transport.
bool setSyncSource (int kind);

// Whether this build offers a source: one of offeredSyncSources, and "JACK
// Transport" only where JACK is built in (the application says so at
// start-up).
bool syncSourceOffered (int kind);
void offerJackTransport (bool offered);

// The setting "JACK Timebase Master": with "Internal", Velka leads the
// audio server's transport (JACK): its tempo and bars, its start, stop and
// locates follow Velka's. Any thread.
extern std::atomic<bool> jackTimebaseMaster;
bool leadsServerTransport();

// How the lead went, told by the application: no server to lead, Velka is
// the timebase master, or another client is and keeps it.
enum class TimebaseLead : int { noServer, held, refused };
void noteTimebaseLead (TimebaseLead lead);

// The transport's Play while a source is followed: what it does there is the
// source's (MidiClockFollower.h, LinkFollower.h). False with "Internal".
bool syncSourceTakesPlay();

// The state of the chosen source for the lower status line, empty for
// "Internal" unless Velka leads the JACK transport: "MIDI Clock: following
// at 133.4 BPM", "JACK Transport: stopped", "JACK Transport: led by Velka",
// "Ableton Link: 2 peers, 128.0 BPM". now: seconds on the timeline the
// source's messages are stamped with.
std::string syncStatusText (double now);
