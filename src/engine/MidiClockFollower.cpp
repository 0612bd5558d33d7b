#include "engine/MidiClockFollower.h"

#include "engine/FollowedSchedule.h"
#include "engine/MidiStatus.h"
#include "engine/Playback.h"
#include "engine/SequenceData.h"
#include "engine/SyncSource.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace
{
using namespace midistatus;

constexpr int clocksPerQuarter = 24;
constexpr int clocksPerMidiBeat = 6;
constexpr int clocksPerBar = 96;
// One beat of clocks for the tempo fit.
constexpr int fitLength = clocksPerQuarter;
// A clock further than this from the fitted line, twice in a row on the
// same side, is a tempo change rather than jitter.
constexpr double offLineSeconds = 0.003;
// Ticks may run this many clock intervals past the last clock heard.
constexpr double holdAfterClocks = 1.5;
// A pause of this many clock intervals is a stopped clock, not a tempo.
constexpr double gapClocks = 4.0;
constexpr double shortestGapSeconds = 0.3;
constexpr double arrivingSeconds = 0.5;

enum class Transport { stopped, armed, running };

struct Follower
{
    Transport transport = Transport::stopped;
    bool armedFromStart = false;
    std::int64_t songPositionClocks = 0; // from the last Song Position

    // Clocks are numbered from the first one seen; the fit runs over the
    // last fitLength of them since the last fresh start.
    std::int64_t clockCount = 0;
    std::array<double, fitLength> fitTimes {};
    std::array<std::int64_t, fitLength> fitIndices {};
    int fitSize = 0;
    int fitNext = 0;
    int offLineSide = 0; // sign of the last clock's large residual, or 0
    double period = 0.0; // seconds per clock
    double lastClockTime = -1.0;

    // The incoming song position counts from this clock.
    std::int64_t masterBaseIndex = 0;
    std::int64_t masterBaseClocks = 0;

    // Our playback's tick 0 is this clock.
    bool playingRun = false;
    std::int64_t runStartIndex = 0;
    std::uint32_t run = 0;
    bool joinRequested = false;
    bool holdSilenced = false;
};

std::mutex lock;
Follower f;

double gapSeconds()
{
    return std::max (shortestGapSeconds, gapClocks * f.period);
}

double periodFromBpm()
{
    return 60.0 / (clocksPerQuarter * std::max<double> (1.0, bpm.load (std::memory_order_relaxed)));
}

void restartFit()
{
    f.fitSize = 0;
    f.fitNext = 0;
    f.offLineSide = 0;
}

void addToFit (std::int64_t index, double time)
{
    f.fitIndices[static_cast<std::size_t> (f.fitNext)] = index;
    f.fitTimes[static_cast<std::size_t> (f.fitNext)] = time;
    f.fitNext = (f.fitNext + 1) % fitLength;
    f.fitSize = std::min (f.fitSize + 1, fitLength);
}

// The fitted time of clock `index` and the fitted period (kept when fewer
// than two clocks are in the fit).
double fittedTime (std::int64_t index)
{
    if (f.fitSize == 0)
        return 0.0;
    double meanIndex = 0.0;
    double meanTime = 0.0;
    for (int k = 0; k < f.fitSize; ++k)
    {
        meanIndex += static_cast<double> (f.fitIndices[static_cast<std::size_t> (k)] - index);
        meanTime += f.fitTimes[static_cast<std::size_t> (k)];
    }
    meanIndex /= f.fitSize;
    meanTime /= f.fitSize;
    if (f.fitSize >= 2)
    {
        double sxx = 0.0;
        double sxt = 0.0;
        for (int k = 0; k < f.fitSize; ++k)
        {
            const double x = static_cast<double> (f.fitIndices[static_cast<std::size_t> (k)] - index) - meanIndex;
            sxx += x * x;
            sxt += x * (f.fitTimes[static_cast<std::size_t> (k)] - meanTime);
        }
        if (sxx > 0.0 && sxt > 0.0)
            f.period = sxt / sxx;
    }
    return meanTime - f.period * meanIndex;
}

void takeClockIntoFit (double heardAt)
{
    if (f.lastClockTime < 0.0 || heardAt - f.lastClockTime > gapSeconds())
    {
        restartFit();
    }
    else if (f.fitSize >= 2)
    {
        const double residual = heardAt - fittedTime (f.clockCount);
        const int side = residual > offLineSeconds ? 1 : (residual < -offLineSeconds ? -1 : 0);
        if (side != 0 && side == f.offLineSide)
        {
            // Keep the previous clock: with this one it gives the new tempo.
            const auto previous = static_cast<std::size_t> ((f.fitNext + fitLength - 1) % fitLength);
            const double previousTime = f.fitTimes[previous];
            restartFit();
            addToFit (f.clockCount - 1, previousTime);
        }
        f.offLineSide = side;
    }
    addToFit (f.clockCount, heardAt);
    f.lastClockTime = heardAt;
}

void publishLine()
{
    const double tickSeconds = f.period / std::max<int> (1, ticksPerClock.load (std::memory_order_relaxed));
    FollowedLine line;
    line.anchorTime = fittedTime (f.clockCount) - outputLatency();
    line.anchorTick = static_cast<double> ((f.clockCount - f.runStartIndex) * ticksPerClock.load (std::memory_order_relaxed));
    line.tickSeconds = tickSeconds;
    line.holdAfter = f.lastClockTime + holdAfterClocks * f.period;
    line.run = f.run;
    publishFollowedLine (line);
}

std::int64_t masterPosition (std::int64_t index)
{
    return f.masterBaseClocks + (index - f.masterBaseIndex);
}

// Our playback starts at this clock: from the start positions, or from the
// incoming song position.
void startRun (bool fromStart)
{
    f.runStartIndex = f.clockCount;
    ++f.run;
    f.playingRun = true;
    f.joinRequested = false;
    f.holdSilenced = false;
    publishLine();
    const std::int64_t clocks = masterPosition (f.clockCount);
    startFollowedPlayback (fromStart, ticksFromSongPosition (clocks * ticksPerClock.load (std::memory_order_relaxed)));
}

void stopRun()
{
    if (f.playingRun && playing.load (std::memory_order_relaxed) != 0)
        stopFollowedPlayback();
    f.playingRun = false;
    f.joinRequested = false;
}

void onClock (double heardAt)
{
    ++f.clockCount;
    if (f.period <= 0.0)
        f.period = periodFromBpm();
    takeClockIntoFit (heardAt);
    f.holdSilenced = false;

    if (f.transport == Transport::armed)
    {
        f.transport = Transport::running;
        f.masterBaseIndex = f.clockCount;
        f.masterBaseClocks = f.armedFromStart ? 0 : f.songPositionClocks;
        startRun (f.armedFromStart);
        return;
    }
    if (f.transport != Transport::running)
        return;
    if (f.playingRun && playing.load (std::memory_order_relaxed) == 0)
        f.playingRun = false; // stopped here meanwhile
    if (! f.playingRun && f.joinRequested && masterPosition (f.clockCount) % clocksPerBar == 0)
        startRun (false);
    else if (f.playingRun)
        publishLine();
}

void arm (bool fromStart)
{
    stopRun();
    f.transport = Transport::armed;
    f.armedFromStart = fromStart;
}
} // namespace

void followMidiClockMessage (const std::uint8_t* bytes, int size, double heardAt)
{
    if (size < 1 || syncSource.load (std::memory_order_relaxed) != syncMidiClock)
        return;
    const std::lock_guard<std::mutex> guard (lock);
    switch (bytes[0])
    {
        case timingClock:
            onClock (heardAt);
            break;
        case startMessage:
            arm (true);
            break;
        case continueMessage:
            arm (false);
            break;
        case stopMessage:
            stopRun();
            f.transport = Transport::stopped;
            break;
        case songPositionPointer:
            if (size >= 3)
                f.songPositionClocks = static_cast<std::int64_t> ((bytes[1] & 0x7F) | ((bytes[2] & 0x7F) << 7)) * clocksPerMidiBeat;
            break;
        default:
            break;
    }
}

void midiClockFollowerPass (double now)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (f.lastClockTime >= 0.0 && now - f.lastClockTime < arrivingSeconds && f.period > 0.0)
    {
        const double tempo = 60.0 / (clocksPerQuarter * f.period);
        const int shown = std::clamp (static_cast<int> (std::lround (tempo)), 1, static_cast<int> (bpmMax.load (std::memory_order_relaxed)));
        bpm.store (static_cast<std::uint16_t> (shown), std::memory_order_relaxed);
    }

    const bool held = f.playingRun && playing.load (std::memory_order_relaxed) != 0
                   && now - f.lastClockTime > gapSeconds();
    if (held && ! f.holdSilenced)
    {
        f.holdSilenced = true;
        for (std::uint8_t t = 0; t < numTracks; ++t)
            releaseTrackNotes (t);
    }
}

void toggleFollowedPlay()
{
    const std::lock_guard<std::mutex> guard (lock);
    if (playing.load (std::memory_order_relaxed) != 0)
    {
        stopFollowedPlayback();
        f.playingRun = false;
        f.joinRequested = false;
        return;
    }
    f.joinRequested = f.transport == Transport::running;
}

void resetMidiClockFollower()
{
    const std::lock_guard<std::mutex> guard (lock);
    // The run number goes on, so the clock never mistakes a new run for an
    // old one.
    const std::uint32_t run = f.run;
    f = Follower {};
    f.run = run;
    releaseFollowedSchedule();
}

MidiClockFollowerState midiClockFollowerState (double now)
{
    const std::lock_guard<std::mutex> guard (lock);
    MidiClockFollowerState state;
    state.clockArriving = f.lastClockTime >= 0.0 && now - f.lastClockTime < arrivingSeconds;
    state.following = state.clockArriving && f.playingRun && playing.load (std::memory_order_relaxed) != 0;
    state.bpm = f.period > 0.0 ? 60.0 / (clocksPerQuarter * f.period) : 0.0;
    return state;
}
