#pragma once

// The free-running tick scheduler. Each call of the clock step runs at most
// one tick, when one is due; the schedule is absolute, so timer jitter never
// accumulates and a tempo change takes effect from the next increment.

// When the next tick is due, in seconds since the clock's origin.
extern double nextTickTime;

constexpr double firstTickTime = 1.0;
constexpr double earlyTolerance = 0.0005;

// now: seconds since the origin. origin: the origin on the host's
// high-resolution clock, used to stamp the messages of the tick with the
// time they are meant for. Returns whether a tick ran.
bool clockStep (double now, double origin);

// Seconds between two ticks at the current tempo and time base.
double tickPeriod();
