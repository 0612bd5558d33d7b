#pragma once

// The free-running tick scheduler. Each call of the clock step runs at most
// one tick, when one is due; the schedule is absolute, so timer jitter never
// accumulates and a tempo change takes effect from the next increment.

// When the next tick is due, in seconds since the clock's origin.
extern double nextTickTime;

constexpr double firstTickTime = 1.0;
constexpr double earlyTolerance = 0.0005;
// The shortest time between two wake-ups of the clock: a clock that runs
// late, or a tick period shorter than this, gets one tick per wake-up.
constexpr double minimumWakeInterval = 0.001;

// now: seconds since the origin. origin: the origin on the host's clock
// (see OutMessage::time), used to stamp the messages of the tick with the
// time they are meant for. Returns whether a tick ran.
bool clockStep (double now, double origin);
// The same, with the tick's messages stamped with `stamp` (on the host's
// clock) instead of the tick's own time: a tick that runs too late for its
// own time goes out at a later one.
bool stampedClockStep (double now, double stamp);

// While a sync source holds the schedule (engine/FollowedSchedule.h): moves
// nextTickTime to where the source's line puts the next tick, but never
// sooner than half a tick period of the line after the tick that went out
// last, so late ticks catch up without bunching; false while the source
// holds that tick back.
// True, and nothing changed, while the schedule is the clock's own. Callers
// that read nextTickTime to stamp a tick call it first; clockStep does.
bool followSource (double origin);

// Seconds between two ticks: those of the source's line while a sync source
// holds the schedule, else at the current tempo and time base.
double tickPeriod();

// The clock thread's waiting, on the clock thread. A clock is idle when the
// sequence is stopped and the last tick already saw it stopped: every tick
// would do nothing until playback starts, so the thread need not wake.
bool clockIdle();

// When to call the clock step next, in seconds since the origin, given the
// time of the previous call (negative for none): the next tick's due time,
// but never sooner than the shortest wake interval after the previous call.
double nextClockWake (double previousCall);

// After an idle wait: moves the schedule past the ticks that fell due
// before `now`, which would all have done nothing. The grid stays that of
// the absolute schedule.
void skipIdleTicks (double now);
