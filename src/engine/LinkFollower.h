#pragma once

#include <atomic>
#include <cstdint>

// Follows an Ableton Link session. The application owns the session (its
// sockets and threads) and, every few milliseconds while "Ableton Link" is
// the sync source, shows it to followLinkSession and carries out what comes
// back; everything here is plain arithmetic on what it was shown.
//
// Beats are the session's quarter notes; tick n of a run is heard at beat
// runStartBeat + n / timeBase. The schedule published for the clock puts
// each tick so that what it sends is heard (the output latency after its
// stamp) at the host time of its beat. A start waits for the next multiple
// of the quantum on the session's beat grid: the first one at or after the
// moment the session started playing, or, when that one is already past by
// more than lateJoinSeconds, the first one that can still be heard on time.
//
// Tempo goes both ways: a change of `bpm` here (tap tempo, the BPM
// property, the script, the settings) is sent to the session; the session's
// tempo times the ticks unrounded and is shown as `bpm`, the nearest whole,
// clamped to 1..bpmMax (the ticks stay on the session's beat even beyond).
//
// Transport goes both ways (start/stop sync): the session starting makes
// Velka start at the next quantum boundary, the session stopping stops
// Velka with its note-offs. The Play pad (Return, the script's start)
// stops the session while Velka plays or waits for its boundary; while the
// session is stopped it starts it (at the next quantum boundary when peers
// play along, at once when alone); while the session plays without Velka
// (after a stop here by other means) it joins at the next boundary.

// The setting "Link Quantum", in beats; any thread.
extern std::atomic<int> linkQuantum;
constexpr int minLinkQuantum = 1;
constexpr int maxLinkQuantum = 16;
constexpr int defaultLinkQuantum = 4;
bool setLinkQuantum (int beats);

// A start boundary already past by at most this much is still taken, the
// first notes a little late; past by more, the next boundary is.
constexpr double lateJoinSeconds = 0.05;
// Ticks may run this long past the latest look at the session.
constexpr double linkHoldSeconds = 1.0;

// One look at the session, all at the same moment.
struct LinkSessionView
{
    double hostTime = 0.0;      // seconds on the session's clock
    double timelineTime = 0.0;  // the same moment on the timeline
    double tempo = 120.0;       // BPM, unrounded
    double beat = 0.0;          // the session's beat at hostTime, for `quantum`
    double quantum = defaultLinkQuantum;
    bool playing = false;
    double playingChangedAt = 0.0; // host seconds of the last start or stop
    int peers = 0;
};

// What the application asks of the session after a look.
struct LinkSessionRequests
{
    enum class Transport { none, start, stop };
    bool setTempo = false;
    double tempo = 0.0;
    Transport transport = Transport::none;
    double transportAt = 0.0; // host seconds: when the session starts or stops
};

// The application's Link thread. Never called on the tick path.
LinkSessionRequests followLinkSession (const LinkSessionView& view);

// The quantum the application reads the session's beat for: that of the
// run while Velka follows one, else the setting.
double linkViewQuantum();

// The Play pad while following.
void toggleLinkPlay();

// Forgets the session and lets go of the schedule; `bpm` as it is now is
// the tempo the session starts from.
void resetLinkFollower();

struct LinkFollowerState
{
    bool seen = false;     // a look at the session since the reset
    int peers = 0;
    double tempo = 0.0;    // unrounded
    bool sessionPlaying = false;
    bool waitingForBoundary = false;
};
LinkFollowerState linkFollowerState();

// The first quantum boundary of a start: at or after the session's start
// beat, unless that is earlier than `earliestBeat` (the first beat that can
// still be heard on time) by more than `lateBeats`; then the first at or
// after earliestBeat.
double linkStartBeat (double sessionStartBeat, double earliestBeat, double quantum, double lateBeats);

// The shown tempo of a session tempo: the nearest whole BPM in 1..maxBpm.
int shownLinkTempo (double tempo, int maxBpm);
