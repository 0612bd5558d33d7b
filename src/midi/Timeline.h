#pragma once

#include <cstdint>

// The time the sequencer clock runs on and stamps its messages with, in
// seconds from an arbitrary start; OutMessage::time and the `time` of
// MidiOutputPort::send are on it. While a frame source is set (a JACK server
// that carries our MIDI) it advances with the source's frame count, so that
// messages meant for evenly spaced times land at evenly spaced frames
// however the server's clock runs against the computer's: a slow or stalled
// server shifts the music, it does not bend its intervals. Without one it
// advances with the high-resolution clock. It never goes back, and it
// continues without a jump when its source changes. Any thread; never
// allocates. Reading it takes no lock and never waits for another thread;
// only setting or releasing a source waits, until no reader still uses the
// old one.
namespace timeline
{
class FrameSource
{
public:
    virtual ~FrameSource() = default;

    // The frame that plays now, on the source's wrapping 32-bit counter;
    // false once the source has gone.
    virtual bool frameNow (std::uint32_t& frame) = 0;
    // The first frame of the cycle that runs now; false once gone.
    virtual bool cycleStartFrame (std::uint32_t& frame) = 0;
    virtual double sampleRate() = 0;
};

double now();

// The time of the first frame of the frame source's running cycle: from an
// audio callback on the same server, the exact time of its block's first
// sample (less the output latency). Without a frame source, now().
double cycleStart();

// Makes `source` the timeline's source from now on, or, with nullptr, the
// high-resolution clock.
void setFrameSource (FrameSource* source);
// Stops using `source` if it is the current one; afterwards the source may
// be destroyed.
void releaseFrameSource (FrameSource* source);

// The frame of a time on the timeline, on `source`'s counter; false when
// `source` is not the timeline's current source.
bool toFrame (const FrameSource& source, double time, std::uint32_t& frame);
// The time of a frame on `source`'s counter, within a few periods of now;
// false when `source` is not the timeline's current source.
bool fromFrame (const FrameSource& source, std::uint32_t frame, double& time);

// After this long without a reading the frame count is taken up afresh from
// the high-resolution clock: a 32-bit count read that rarely could have
// wrapped in between.
constexpr double longestUnreadSeconds = 60.0;
} // namespace timeline
