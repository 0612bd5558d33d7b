#include "engine/JackTransportFollower.h"

#include "engine/FollowedSchedule.h"
#include "engine/Host.h"
#include "engine/Playback.h"
#include "engine/SongSwitch.h"
#include "engine/SequenceData.h"
#include "engine/SyncSource.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{
// A transport frame further than this many cycles from where the roll puts
// it is a locate. Less is how a client that runs late may see it: the
// transport's frame of one cycle with the start of the next, or the other
// way round.
constexpr double locateCycles = 2.5;
constexpr double leastLocateFrames = 2.0;
// Ticks of the frames of the snapshot's own cycle run at once; those of
// later frames wait for the next snapshot, which says whether the transport
// still rolls. A pass that follows every 100 ms (when the cycle cannot) lets
// them run this long past its snapshot.
constexpr double passHoldSeconds = 0.25;
constexpr double seenSeconds = 0.5;
constexpr double sixteenthsPerQuarter = 4.0;
// A position this close below a sixteenth is on it (rounding of the
// frames and ticks it comes from).
constexpr double onGrid = 1.0e-6;

struct Follower
{
    bool seen = false;
    double lastTime = 0.0; // frameTime of the latest snapshot followed
    std::uint32_t lastFrame = 0;
    bool rolling = false;
    bool hadBbt = false;
    double tempo = 0.0;    // quarter notes per minute that timed the latest cycle
    double beatsPerBar = 0.0;
    double beatType = 0.0;
    double position = 0.0; // quarter notes at lastFrame

    bool running = false;  // playing with the roll
    bool waitForRestart = false;
    double runStart = 0.0; // quarter notes where tick 0 of the run is
    std::uint32_t run = 0;
};

std::mutex lock;
Follower f;

constexpr auto relaxed = std::memory_order_relaxed;

bool usableBbt (const TransportSnapshot& s)
{
    return s.hasBbt && s.ticksPerBeat > 0.0 && s.beatType > 0.0 && s.beatsPerMinute > 0.0 && s.beatsPerBar > 0.0;
}

double tempoOf (const TransportSnapshot& s)
{
    if (usableBbt (s))
        return s.beatsPerMinute * 4.0 / s.beatType;
    return std::max (1.0, static_cast<double> (bpm.load (relaxed)));
}

double quartersOfFrames (double frames, double tempo, double rate)
{
    return frames / rate * tempo / 60.0;
}

// Where the master says the transport stands, in quarter notes.
double bbtPosition (const TransportSnapshot& s, double tempo)
{
    const double beats = (s.bar - 1) * s.beatsPerBar + (s.beat - 1) + s.tick / s.ticksPerBeat;
    return beats * 4.0 / s.beatType + quartersOfFrames (s.bbtOffset, tempo, s.sampleRate);
}

double ticksPerQuarter()
{
    return std::max (1.0, static_cast<double> (timeBase.load (relaxed)));
}

FollowedLine lineAt (const TransportSnapshot& s, double position, double tempo, double runStart, std::uint32_t run,
                     bool inProcessCycle)
{
    FollowedLine line;
    line.anchorTime = s.frameTime;
    line.anchorTick = (position - runStart) * ticksPerQuarter();
    line.tickSeconds = 60.0 / (tempo * ticksPerQuarter());
    const double cycleEnd = s.frameTime + s.cycleFrames / s.sampleRate;
    line.holdAfter = inProcessCycle ? std::nextafter (cycleEnd, 0.0) : s.frameTime + passHoldSeconds;
    line.run = run;
    return line;
}

// Playback starts afresh at the next sixteenth of `position`; false when
// the schedule could not be published now (try again with the next
// snapshot).
bool startRun (const TransportSnapshot& s, double position, double tempo, bool inProcessCycle)
{
    const double start = std::ceil (position * sixteenthsPerQuarter - onGrid) / sixteenthsPerQuarter;
    if (! tryPublishFollowedLine (lineAt (s, position, tempo, start, f.run + 1, inProcessCycle)))
        return false;
    ++f.run;
    f.runStart = start;
    f.running = true;
    f.waitForRestart = false;
    stopFollowedPlayback();
    const auto ticks = static_cast<std::int64_t> (std::llround (start * ticksPerQuarter()));
    // The transport's bar where it has one, else four quarter notes.
    const double barQuarters = usableBbt (s) ? s.beatsPerBar * 4.0 / s.beatType : 4.0;
    placeBar (std::llround (std::fmod (start, barQuarters) * ticksPerQuarter()),
              static_cast<std::uint32_t> (std::llround (barQuarters * ticksPerQuarter())));
    startFollowedPlayback (false, ticksFromSongPosition (ticks), ! inProcessCycle);
    return true;
}

// stopTime: the moment the transport stopped, on the timeline (negative:
// now).
void stopRun (double stopTime = -1.0)
{
    if (f.running)
        stopFollowedPlayback (stopTime);
    f.running = false;
}

void remember (const TransportSnapshot& s, double position, double tempo)
{
    f.seen = true;
    f.lastTime = s.frameTime;
    f.lastFrame = s.frame;
    f.rolling = s.rolling;
    f.hadBbt = usableBbt (s);
    f.tempo = tempo;
    f.beatsPerBar = s.beatsPerBar;
    f.beatType = s.beatType;
    f.position = position;
}

bool follow (const TransportSnapshot& s, bool inProcessCycle)
{
    const double tempo = tempoOf (s);
    const bool bbt = usableBbt (s);
    const auto moved = static_cast<double> (static_cast<std::int32_t> (s.frame - f.lastFrame));
    const double rolled = f.seen && f.rolling ? std::round ((s.frameTime - f.lastTime) * s.sampleRate) : 0.0;
    const double tolerance = std::max (leastLocateFrames, locateCycles * s.cycleFrames);
    const bool located = ! f.seen || std::abs (moved - rolled) > tolerance;

    // Where the transport stands now: carried on by the time since the last
    // cycle at the tempo that timed it, or taken afresh.
    const double carried = f.position + quartersOfFrames (rolled, f.tempo, s.sampleRate);
    const double fresh = bbt ? bbtPosition (s, tempo) : quartersOfFrames (s.frame, tempo, s.sampleRate);
    const bool meterChanged = bbt && (! f.hadBbt || tempo != f.tempo || s.beatsPerBar != f.beatsPerBar || s.beatType != f.beatType);
    const bool recounted = meterChanged && std::abs (fresh - carried) * ticksPerQuarter() >= 0.5;
    const bool takeFresh = located || recounted || (s.rolling && ! f.rolling);
    const double position = takeFresh ? fresh : carried;

    if (! s.rolling)
    {
        stopRun (s.frameTime);
        f.waitForRestart = false;
        remember (s, position, tempo);
        return true;
    }
    if (f.running && playing.load (relaxed) == 0)
    {
        f.running = false; // stopped here meanwhile
        f.waitForRestart = true;
    }
    if (located)
        f.waitForRestart = false;

    if (f.waitForRestart)
    {
        remember (s, position, tempo);
        return true;
    }
    if (! f.running || takeFresh)
    {
        if (! startRun (s, position, tempo, inProcessCycle))
            return true; // nothing remembered: the next snapshot starts it
    }
    else if (! tryPublishFollowedLine (lineAt (s, position, tempo, f.runStart, f.run, inProcessCycle)))
    {
        return true;
    }
    remember (s, position, tempo);
    return true;
}
} // namespace

bool followJackTransport (const TransportSnapshot& snapshot, bool inProcessCycle)
{
    const std::unique_lock<std::mutex> guard (lock, std::try_to_lock);
    if (! guard.owns_lock())
        return false;
    if (syncSource.load (relaxed) != syncJackTransport || snapshot.sampleRate <= 0.0)
        return true;
    if (f.seen && snapshot.frameTime < f.lastTime)
        return true;
    return follow (snapshot, inProcessCycle);
}

void jackTransportFollowerPass (double now)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (syncSource.load (relaxed) != syncJackTransport || ! f.seen)
        return;
    if (now - f.lastTime > seenSeconds)
    {
        stopRun();
        f = Follower { .run = f.run };
        return;
    }
    if (f.hadBbt && f.tempo > 0.0)
    {
        const int shown = std::clamp (static_cast<int> (std::lround (f.tempo)), 1, static_cast<int> (bpmMax.load (relaxed)));
        bpm.store (static_cast<std::uint16_t> (shown), relaxed);
    }
}

void toggleJackTransport()
{
    bool rolling = false;
    {
        const std::lock_guard<std::mutex> guard (lock);
        rolling = f.seen && f.rolling;
    }
    if (rolling)
        host().stopServerTransport();
    else
        host().startServerTransport (-1.0);
}

void resetJackTransportFollower()
{
    const std::lock_guard<std::mutex> guard (lock);
    // The run number goes on, so the clock never mistakes a new run for an
    // old one.
    f = Follower { .run = f.run };
    releaseFollowedSchedule();
}

JackTransportFollowerState jackTransportFollowerState (double now)
{
    const std::lock_guard<std::mutex> guard (lock);
    JackTransportFollowerState state;
    state.serverSeen = f.seen && now - f.lastTime < seenSeconds;
    state.rolling = state.serverSeen && f.rolling;
    state.following = state.rolling && f.running && playing.load (relaxed) != 0;
    state.bpm = f.tempo;
    return state;
}
