#pragma once

#include <cstdint>

// The hold a sync source has on the clock's schedule. The source publishes a
// line: tick n of the followed run is due at anchorTime + (n - anchorTick) *
// tickSeconds, on the timeline (already moved earlier by the output latency,
// so that what the tick sends is heard on the source's beat), and no tick due
// after holdAfter may run until the source says more. A new run number starts
// the count of ticks afresh at 0. The clock step reads the line; it does not
// know where it comes from.
struct FollowedLine
{
    double anchorTime = 0.0;
    double anchorTick = 0.0;
    double tickSeconds = 0.0;
    double holdAfter = 0.0;
    std::uint32_t run = 0;

    double dueTime (double tickNumber) const { return anchorTime + (tickNumber - anchorTick) * tickSeconds; }
};

// Any thread but the clock's; writers take turns.
void publishFollowedLine (const FollowedLine& line);
// The same without waiting for another writer, for the audio server's
// process cycle: false (nothing published) while one writes.
bool tryPublishFollowedLine (const FollowedLine& line);
// The schedule is the clock's own again.
void releaseFollowedSchedule();

// The clock's side: false while no source holds the schedule. Never waits
// longer than a writer's few stores, never allocates.
bool readFollowedLine (FollowedLine& line);

// Seconds between the time a message is stamped with and the time it is
// heard at the output; set by the application from the MIDI output in use.
void setOutputLatency (double seconds);
double outputLatency();
