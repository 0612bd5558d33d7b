#include "engine/MidiClockFollower.h"

#include "engine/FollowedSchedule.h"
#include "engine/MidiStatus.h"
#include "engine/Playback.h"
#include "engine/SongSwitch.h"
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
// Once the tempo is known, ticks may run this many clock intervals past
// the last clock heard: a clock lost on the way costs nothing.
constexpr double holdAfterClocks = 2.5;
// An interval of two or three fitted periods, give or take a quarter of
// one, is one or two clocks lost on the way; any other interval of two
// periods or more (over three and a half, say) is a dropout: the clock
// paused.
constexpr int mostClocksLost = 2;
constexpr double lostClockTolerance = 0.25;
// The notes of a held playback end after this many clock intervals
// without a clock, or this long if that is longer.
constexpr double silenceClocks = 4.0;
constexpr double shortestSilenceSeconds = 0.3;
constexpr double arrivingSeconds = 0.5;

enum class Transport { stopped, armed, running };

struct Follower
{
    Transport transport = Transport::stopped;
    bool armedFromStart = false;
    // Where a Continue goes on from, in clocks: the position reached at the
    // last Stop, or that of a Song Position received since.
    std::int64_t resumeClocks = 0;
    // Our playback ran up to resumeClocks: the steps begun before it
    // sounded, and a Continue does not begin them again.
    bool resumeWherePlayed = false;

    // Clocks are numbered from the first one seen, lost ones counted; the
    // fit runs over the last fitLength of them since the last fresh start.
    std::int64_t clockCount = 0;
    std::array<double, fitLength> fitTimes {};
    std::array<std::int64_t, fitLength> fitIndices {};
    int fitSize = 0;
    int fitNext = 0;
    int offLineSide = 0;    // sign of the last clock's large residual, or 0
    double period = 0.0;    // fitted seconds per clock
    double fittedTime = 0.0; // of clock clockCount, on the fitted line
    double lastClockTime = -1.0;
    // The last clock was counted this many further for clocks taken as
    // lost, after an interval this long.
    int assumedLost = 0;
    double assumedLostInterval = 0.0;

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

double silenceSeconds()
{
    return std::max (shortestSilenceSeconds, silenceClocks * f.period);
}

double periodFromBpm()
{
    return 60.0 / (clocksPerQuarter * std::max<double> (1.0, bpm.load (std::memory_order_relaxed)));
}

bool tempoShown()
{
    return f.fitSize >= 2;
}

void restartFit()
{
    f.fitSize = 0;
    f.fitNext = 0;
    f.offLineSide = 0;
}

// Fits the line through the clocks of the fit: the period (kept while
// fewer than two clocks show it) and the fitted time of the latest clock.
void refit()
{
    double meanIndex = 0.0;
    double meanTime = 0.0;
    for (int k = 0; k < f.fitSize; ++k)
    {
        meanIndex += static_cast<double> (f.fitIndices[static_cast<std::size_t> (k)] - f.clockCount);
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
            const double x = static_cast<double> (f.fitIndices[static_cast<std::size_t> (k)] - f.clockCount) - meanIndex;
            sxx += x * x;
            sxt += x * (f.fitTimes[static_cast<std::size_t> (k)] - meanTime);
        }
        if (sxx > 0.0 && sxt > 0.0)
            f.period = sxt / sxx;
    }
    f.fittedTime = meanTime - f.period * meanIndex;
}

// The clock just counted enters the fit, heard at `time`.
void addToFit (double time)
{
    f.fitIndices[static_cast<std::size_t> (f.fitNext)] = f.clockCount;
    f.fitTimes[static_cast<std::size_t> (f.fitNext)] = time;
    f.fitNext = (f.fitNext + 1) % fitLength;
    f.fitSize = std::min (f.fitSize + 1, fitLength);
    f.lastClockTime = time;
    refit();
}

// Counts the last clock again as the one after the clock before it: the
// `lost` clocks it was counted further for were not lost.
void takeBackAssumedLoss (int lost)
{
    const std::int64_t counted = f.clockCount;
    f.clockCount -= lost;
    for (auto* index : { &f.masterBaseIndex, &f.runStartIndex })
        if (*index == counted)
            *index = f.clockCount;
}

// Numbers the clock heard at `heardAt` and fits it in: a new tempo is
// taken from the clocks that show it, a clock or two lost on the way are
// counted, and after a dropout the fit starts afresh from the clock that
// returns, which is counted as the next.
void takeClock (double heardAt)
{
    const double interval = heardAt - f.lastClockTime;
    const int lost = f.assumedLost;
    f.assumedLost = 0;
    if (f.lastClockTime < 0.0 || ! tempoShown())
    {
        if (f.lastClockTime < 0.0)
            restartFit();
        ++f.clockCount;
        addToFit (heardAt);
        return;
    }

    const double tolerance = lostClockTolerance * f.period;
    if (lost > 0 && std::abs (interval - f.assumedLostInterval) <= tolerance)
    {
        // The longer interval stays: a slower tempo, from the clock before.
        const double previousTime = f.lastClockTime;
        takeBackAssumedLoss (lost);
        restartFit();
        addToFit (previousTime);
        ++f.clockCount;
        addToFit (heardAt);
        return;
    }
    const auto periods = std::lround (interval / f.period);
    if (periods >= 2 && periods <= mostClocksLost + 1 && std::abs (interval - periods * f.period) <= tolerance)
    {
        f.clockCount += periods;
        f.assumedLost = static_cast<int> (periods - 1);
        f.assumedLostInterval = interval;
        f.offLineSide = 0;
        addToFit (heardAt);
        return;
    }
    if (interval > 2.0 * f.period - tolerance)
    {
        // A dropout: the clock paused.
        restartFit();
        ++f.clockCount;
        addToFit (heardAt);
        return;
    }

    ++f.clockCount;
    const double residual = heardAt - (f.fittedTime + f.period);
    const int side = residual > offLineSeconds ? 1 : (residual < -offLineSeconds ? -1 : 0);
    if (side != 0 && side == f.offLineSide)
    {
        // Keep the previous clock: with this one it gives the new tempo.
        const double previousTime = f.lastClockTime;
        restartFit();
        --f.clockCount;
        addToFit (previousTime);
        ++f.clockCount;
    }
    f.offLineSide = side;
    addToFit (heardAt);
}

// Ticks are placed by the fitted line. Once two clocks show the tempo they
// may run two and a half clocks past the last clock; before that, not up
// to the next clock's tick, which waits for the clock that shows the tempo.
void publishLine()
{
    const int perClock = std::max<int> (1, ticksPerClock.load (std::memory_order_relaxed));
    FollowedLine line;
    line.anchorTime = f.fittedTime - outputLatency();
    line.anchorTick = static_cast<double> ((f.clockCount - f.runStartIndex) * perClock);
    line.tickSeconds = f.period / perClock;
    line.holdAfter = tempoShown() ? f.lastClockTime + holdAfterClocks * f.period
                                  : std::nextafter (line.dueTime (line.anchorTick + perClock), 0.0);
    line.run = f.run;
    publishFollowedLine (line);
}

std::int64_t masterPosition (std::int64_t index)
{
    return f.masterBaseClocks + (index - f.masterBaseIndex);
}

// Our playback starts at this clock: from the start positions, or from the
// incoming song position (`stepsBegun`: where our playback stopped, inside
// steps whose start already sounded).
void startRun (bool fromStart, bool stepsBegun)
{
    f.runStartIndex = f.clockCount;
    ++f.run;
    f.playingRun = true;
    f.joinRequested = false;
    f.holdSilenced = false;
    publishLine();
    const std::int64_t clocks = masterPosition (f.clockCount);
    // The master's bars are four quarter notes from its song position 0.
    const std::uint32_t perClock = ticksPerClock.load (std::memory_order_relaxed);
    placeBar ((fromStart ? 0 : clocks) * perClock, static_cast<std::uint32_t> (clocksPerBar) * perClock);
    const std::uint32_t ticks = ticksFromSongPosition (clocks * perClock);
    if (stepsBegun)
        resumeFollowedPlayback (ticks);
    else
        startFollowedPlayback (fromStart, ticks);
}

// stopTime: the moment the playback stops, on the timeline as messages are
// stamped (negative: now); what is queued for it or later is taken back.
void stopRun (double stopTime)
{
    if (f.playingRun && playing.load (std::memory_order_relaxed) != 0)
        stopFollowedPlayback (stopTime);
    f.playingRun = false;
    f.joinRequested = false;
}

void onClock (double heardAt)
{
    if (f.period <= 0.0)
        f.period = periodFromBpm();
    takeClock (heardAt);
    f.holdSilenced = false;

    if (f.transport == Transport::armed)
    {
        f.transport = Transport::running;
        f.masterBaseIndex = f.clockCount;
        f.masterBaseClocks = f.armedFromStart ? 0 : f.resumeClocks;
        startRun (f.armedFromStart, ! f.armedFromStart && f.resumeWherePlayed);
        return;
    }
    if (f.transport != Transport::running)
        return;
    if (f.playingRun && playing.load (std::memory_order_relaxed) == 0)
        f.playingRun = false; // stopped here meanwhile
    if (! f.playingRun && f.joinRequested && masterPosition (f.clockCount) % clocksPerBar == 0)
        startRun (false, false);
    else if (f.playingRun)
        publishLine();
}

void arm (bool fromStart)
{
    stopRun (-1.0);
    f.transport = Transport::armed;
    f.armedFromStart = fromStart;
    if (fromStart)
    {
        f.resumeClocks = 0;
        f.resumeWherePlayed = false;
    }
}

// A Song Position naming the position of the Stop leaves the steps begun
// before it as begun.
void takeSongPosition (std::int64_t clocks)
{
    f.resumeWherePlayed = f.resumeWherePlayed && clocks == f.resumeClocks;
    f.resumeClocks = clocks;
}

void stop (double heardAt)
{
    if (f.transport == Transport::running)
    {
        f.resumeClocks = masterPosition (f.clockCount) + 1;
        f.resumeWherePlayed = f.playingRun && playing.load (std::memory_order_relaxed) != 0;
    }
    stopRun (heardAt - outputLatency());
    f.transport = Transport::stopped;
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
            stop (heardAt);
            break;
        case songPositionPointer:
            if (size >= 3)
                takeSongPosition (static_cast<std::int64_t> ((bytes[1] & 0x7F) | ((bytes[2] & 0x7F) << 7)) * clocksPerMidiBeat);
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
                   && now - f.lastClockTime > silenceSeconds();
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
