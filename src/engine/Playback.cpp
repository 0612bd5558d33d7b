#include "engine/Playback.h"

#include "engine/Host.h"
#include "engine/MidiClock.h"
#include "engine/OutputRouting.h"
#include "engine/PlayReport.h"
#include "engine/Scales.h"
#include "engine/ScriptEvents.h"
#include "engine/SongSwitch.h"
#include "engine/SyncSource.h"

#include <algorithm>

std::atomic<int> playing { 0 };
int wasPlaying = 0;
std::atomic<std::uint8_t> playStep[numTracks] {};
std::atomic<std::uint8_t> nextStep[numTracks] {};
std::atomic<std::uint16_t> tickInStep[numTracks] {};
std::atomic<std::uint8_t> loopFirst[numTracks] {};
std::atomic<std::uint8_t> loopLast[numTracks] {};
std::atomic<std::uint8_t> restartTrack { none };
std::atomic<int> cueSet[numTracks] {};
std::atomic<int> cueWhilePlaying[numTracks] {};
std::atomic<int> cueWhileStopped[numTracks] {};
std::uint8_t cueMark[numTracks] { none, none, none, none };
std::uint8_t savedStep[numTracks] {};
std::uint16_t savedTick[numTracks] {};
std::atomic<int> resumeSaved { 0 };
std::atomic<std::uint8_t> stepNotes[numTracks][notesPerStep] {};
std::atomic<std::uint8_t> soundingNotes[numTracks][notesPerStep] {};
std::atomic<int> allSkipped[numTracks] {};
std::atomic<int> muteAll { 0 };
std::atomic<int> blockFollow[numTracks] { 1, 1, 1, 1 };
std::atomic<int> continuePending { 0 };
std::atomic<int> loopSyncPending { 0 };
std::atomic<int> startPending { 0 };
PlayReport playReport;

namespace
{

// Per track, the strikes the step now playing asked for when it began (0
// when it began without notes), and the state of the generator that decides
// whether a step with a probability plays on this pass.
std::uint8_t strikesAsked[numTracks] {};
std::atomic<std::uint32_t> chanceState[numTracks] { 1, 1, 1, 1 };

// Set with resumeSaved by a resume from where a stop left the playback: a
// track standing inside a step there does not begin that step again. The
// tick that takes the resume notes it in takeUpBegunSteps (tick only).
std::atomic<int> resumeInsideSteps { 0 };
bool takeUpBegunSteps = false;

// Counts the stops and resets, so a tick can tell that one met it.
std::atomic<std::uint32_t> silenceCount { 0 };
constexpr auto relaxed = std::memory_order_relaxed;
constexpr std::uint32_t playPosEventOfTrack0 = E_PLAYPOS1;

std::uint8_t get (const std::atomic<std::uint8_t>& value) { return value.load (relaxed); }

// The number of the tick running now, as the report counts it (tick only).
std::uint32_t tickNumber = 0;

// Something the current track's pads show has happened in this tick: the
// drawing side is woken at its end.
bool shownChanged = false;

void report (std::atomic<std::uint32_t>& tickOfEvent, std::uint8_t track)
{
    tickOfEvent.store (tickNumber, std::memory_order_release);
    if (track == actvTrk.load (relaxed))
        shownChanged = true;
}

int usedStepCount (std::uint8_t track) { return trackProps[track].Blocks * stepsPerBlock; }

bool isMuted (std::uint8_t track)
{
    return trackProps[track].Mute == 1 || muteAll.load (relaxed) != 0;
}

// One step back inside the play range, used to move a track back in time.
// A wrapping range runs from loopFirst to the end of the used steps and on
// from step 0 to loopLast; the steps between loopLast and loopFirst are not
// part of it.
int previousStepInRange (std::uint8_t track, int s)
{
    const int first = get (loopFirst[track]);
    const int last = get (loopLast[track]);
    --s;
    if (first <= last)
        return (s < first || s < 0) ? last : s;
    if (s < 0)
        return usedStepCount (track) - 1;
    return (s > last && s < first) ? last : s;
}

int stepBackOverSkips (std::uint8_t track, int s)
{
    const int limit = usedStepCount (track);
    s = previousStepInRange (track, s);
    for (int n = 0; n < limit && getStepStatus (track, static_cast<std::uint8_t> (s)) == StepStatus::Skip; ++n)
        s = previousStepInRange (track, s);
    return s;
}

// Every track back at step 0, counted as one tick into it: the start
// alignment of the next plain start then begins every track together at
// step 0, tick 0. (A tick count of 0 would read as "step 0 just finished" and
// move the shorter-stepped tracks back by the current track's step length.)
void rewindAllTracksToStepZero()
{
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        playStep[t].store (0, relaxed);
        nextStep[t].store (0, relaxed);
        tickInStep[t].store (1, relaxed);
    }
}

// Moves a track back by a number of ticks from its interrupted position,
// whole steps at a time, over skipped steps and around its play range.
void rewindTrack (std::uint8_t track, int ticksBack)
{
    int s = get (playStep[track]);
    int ticks = tickInStep[track].load (relaxed);
    while (ticksBack > ticks)
    {
        ticksBack -= ticks + 1;
        s = stepBackOverSkips (track, s);
        const int length = getStepLength (track, static_cast<std::uint8_t> (s), false);
        if (length == 0 || getStepStatus (track, static_cast<std::uint8_t> (s)) == StepStatus::Skip)
        {
            // Every step is skipped, or the position lies outside the used
            // steps: there is no time to move back in.
            ticks = 0;
            ticksBack = 0;
            break;
        }
        ticks = length - 1;
    }
    if (ticksBack <= ticks)
        ticks -= ticksBack;
    nextStep[track].store (static_cast<std::uint8_t> (s), relaxed);
    tickInStep[track].store (static_cast<std::uint16_t> (ticks > 0 ? ticks : 0), relaxed);
}

// First tick of a plain start: the current track restarts its interrupted
// step from the beginning and every other track moves back by as many
// ticks, so the tracks keep the phase they had when playback stopped.
void alignStart()
{
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        int ticks = tickInStep[t].load (relaxed);
        if (ticks == 0)
            ticks = getStepLength (t, get (playStep[t]), false);
        tickInStep[t].store (static_cast<std::uint16_t> (ticks > 0 ? ticks - 1 : 0), relaxed);
    }

    const std::uint8_t current = actvTrk.load (relaxed);
    const int rewind = tickInStep[current < numTracks ? current : 0].load (relaxed);

    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        if (cueWhileStopped[t].exchange (0, std::memory_order_acq_rel) != 0)
        {
            tickInStep[t].store (0, relaxed);
        }
        else
        {
            rewindTrack (t, rewind);
        }
        savedTick[t] = tickInStep[t].load (relaxed);
        savedStep[t] = get (nextStep[t]);
    }
}

void advanceOrStart()
{
    takeUpBegunSteps = false;
    const std::uint8_t restart = restartTrack.load (std::memory_order_acquire);
    if (restart != none)
    {
        if (wasPlaying == 0 || restart >= numTracks || tickInStep[restart].load (relaxed) == 0)
        {
            for (std::uint8_t t = 0; t < numTracks; ++t)
            {
                nextStep[t].store (get (loopFirst[t]), relaxed);
                tickInStep[t].store (0, relaxed);
            }
            restartTrack.store (none, relaxed);
        }
        return;
    }

    if (wasPlaying != 0)
    {
        // A track at its boundary moves on by one step, unless its next step
        // was chosen during the step: by a cue, or moved away from the playing
        // step (fewer blocks, a new loop, the playing step skipped).
        for (std::uint8_t t = 0; t < numTracks; ++t)
        {
            if (tickInStep[t].load (relaxed) != 0)
                continue;
            const bool cued = cueWhilePlaying[t].exchange (0, std::memory_order_acq_rel) != 0;
            const std::uint8_t next = get (nextStep[t]);
            if (! cued && next == get (playStep[t]))
                nextStep[t].store (static_cast<std::uint8_t> (next + 1), relaxed);
        }
        return;
    }

    if (resumeSaved.exchange (0, std::memory_order_acq_rel) != 0)
    {
        takeUpBegunSteps = resumeInsideSteps.exchange (0, std::memory_order_acq_rel) != 0;
        for (std::uint8_t t = 0; t < numTracks; ++t)
        {
            nextStep[t].store (savedStep[t], relaxed);
            tickInStep[t].store (savedTick[t], relaxed);
        }
        return;
    }

    alignStart();
}

// One roll per pass of a step: xorshift32, whose state never becomes 0.
bool rollsToPlay (std::uint8_t track, std::uint8_t percent)
{
    if (percent >= probabilityLevels.back())
        return true;
    std::uint32_t x = chanceState[track].load (relaxed);
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    chanceState[track].store (x, relaxed);
    return x % 100u < percent;
}

// Each note is recorded only after its note-on went out, so whoever takes
// it from soundingNotes sends the note-off after the note-on.
void startStepNotes (std::uint8_t track, std::uint8_t s)
{
    const auto& rec = steps[track][s];
    for (int j = 0; j < notesPerStep; ++j)
    {
        const std::uint8_t note = rec.Note[j];
        const std::uint8_t sounding = fitToScale (note);
        startNote (sounding, rec.Velocity, track);
        stepNotes[track][j].store (note, relaxed);
        soundingNotes[track][j].store (sounding, std::memory_order_release);
    }
}

void followBlock (std::uint8_t track, std::uint8_t s)
{
    const auto block = static_cast<std::uint8_t> (s / stepsPerBlock);
    if (blockFollow[track].load (relaxed) == 0 || currentBlock[track] == block)
        return;
    currentBlock[track] = block;
    report (playReport.tracks[track].followTick, track);
}

// The track plays step s now: its block followed, the step shown.
void standAt (std::uint8_t track, std::uint8_t s)
{
    followBlock (track, s);
    playStep[track].store (s, relaxed);
    auto& shown = playReport.tracks[track];
    shown.step.store (s, relaxed);
    shown.stepTime.store (scheduledTickTime(), relaxed);
    report (shown.stepTick, track);
}

// A step boundary of one track (every track in the first tick of a start,
// but those taking up a step begun before a stop).
void crossBoundary (std::uint8_t track)
{
    const std::uint8_t s = get (nextStep[track]);
    const StepStatus status = getStepStatus (track, s);
    const bool muted = isMuted (track);

    const auto& rec = steps[track][s];
    const bool plays = status == StepStatus::On && rollsToPlay (track, rec.Probability) && ! muted;

    if (status != StepStatus::Tie || muted)
        releaseTrackNotes (track);
    if (plays)
        startStepNotes (track, s);
    strikesAsked[track] = plays ? rec.Ratchet : 0;

    raiseIfRegistered (playPosEventOfTrack0 << track, s);
    standAt (track, s);
}

// At a resume inside a step whose start sounded before the stop: the track
// stands in that step again without sounding it and plays on from its next
// boundary.
void takeUpStep (std::uint8_t track)
{
    strikesAsked[track] = 0;
    standAt (track, get (nextStep[track]));
}

// Inside a step: a ratchet strikes the notes again at the start of each of
// its parts, and the notes of each part end once the gate time of the part
// has run out. A step without a ratchet is one part.
void playInsideStep (std::uint8_t track)
{
    const std::uint8_t s = get (playStep[track]);
    const std::uint32_t length = getStepLength (track, s, false);
    const std::uint32_t tick = tickInStep[track].load (relaxed);
    const std::uint8_t strikes = strikesInStep (strikesAsked[track], length);

    auto part = static_cast<std::uint8_t> (strikes - 1);
    while (part > 0 && strikeStart (length, strikes, part) > tick)
        --part;
    const std::uint32_t partBegin = strikeStart (length, strikes, part);
    if (part > 0 && partBegin == tick)
    {
        releaseTrackNotes (track);
        if (! isMuted (track))
            startStepNotes (track, s);
        return;
    }

    const std::uint32_t partLength = strikeStart (length, strikes, static_cast<std::uint8_t> (part + 1)) - partBegin;
    const std::uint32_t gateEnd = partBegin + partLength * (steps[track][s].GateTime + 1u) / 4u;
    if (gateEnd <= tick && getStepStatus (track, s) != StepStatus::Tie)
        releaseTrackNotes (track);
}

void countTick (std::uint8_t track)
{
    const int next = tickInStep[track].load (relaxed) + 1;
    const int length = getStepLength (track, get (playStep[track]), false);
    tickInStep[track].store (static_cast<std::uint16_t> (next >= length ? 0 : next), relaxed);
}

void playTracks()
{
    int crossed = 0;
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        const bool atBoundary = tickInStep[t].load (relaxed) == 0;
        if (atBoundary || (wasPlaying == 0 && ! takeUpBegunSteps))
        {
            crossBoundary (t);
            crossed |= 1 << t;
        }
        else if (wasPlaying == 0)
        {
            takeUpStep (t);
        }
        else
        {
            playInsideStep (t);
        }
        countTick (t);
    }
    if (crossed != 0)
        raiseIfRegistered (E_PLAYPOS, crossed);
}

void releaseAllTracks()
{
    for (std::uint8_t t = 0; t < numTracks; ++t)
        releaseTrackNotes (t);
}

// Ends every sounding note of the playback. A tick that is running at this
// moment may still record notes after the release here; it sees the changed
// count at its end and releases them itself. The fence pairs with the one at
// the end of the tick: either the tick sees the new count, or the release
// here sees every note the tick recorded. (A tick that already sees the new
// count at its beginning also sees the stop before it.)
void silencePlayback()
{
    silenceCount.fetch_add (1, std::memory_order_release);
    std::atomic_thread_fence (std::memory_order_seq_cst);
    releaseAllTracks();
}

// Requests of the run that a stop ends: a restart waiting for its boundary,
// a cue not yet played, or a start's cue or resume that the start did not
// take. The next start decides afresh.
void dropRequests()
{
    restartTrack.store (none, relaxed);
    resumeSaved.store (0, relaxed);
    resumeInsideSteps.store (0, relaxed);
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        cueSet[t].store (0, relaxed);
        cueWhilePlaying[t].store (0, relaxed);
        cueWhileStopped[t].store (0, relaxed);
    }
}

// Where a track stands `ticks` after the start of its step 0, played from
// there on: through its steps in order, over skipped ones, wrapping at its
// loop as the tick does. The result goes to savedStep/savedTick.
void placeTrack (std::uint8_t track, std::uint32_t ticks)
{
    const int used = usedStepCount (track);
    const int first = get (loopFirst[track]);
    const int last = get (loopLast[track]);
    int s = 0;
    int stepsWithoutTime = 0;
    while (used > 0 && stepsWithoutTime <= used)
    {
        if (s == last + 1)
            s = first;
        if (s >= used)
            s = 0;
        const auto step = static_cast<std::uint8_t> (s);
        const std::uint32_t length = getStepStatus (track, step) == StepStatus::Skip ? 0 : getStepLength (track, step, false);
        if (length == 0)
        {
            ++stepsWithoutTime;
            ++s;
            continue;
        }
        stepsWithoutTime = 0;
        if (ticks < length)
        {
            savedStep[track] = step;
            savedTick[track] = static_cast<std::uint16_t> (ticks);
            return;
        }
        ticks -= length;
        ++s;
    }
    savedStep[track] = 0;
    savedTick[track] = 0;
}

// The moment of the last stop (negative: when it came), for a tick that
// overlaps it.
std::atomic<double> lastStopTime { -1.0 };
} // namespace

// What was queued for the moment of the stop or later is taken back first:
// only what is sent after it (the note-offs, the MIDI Stop) goes out.
void stopPlayback (double stopTime)
{
    lastStopTime.store (stopTime, relaxed);
    host().withdrawQueued (stopTime);
    playing.store (0, std::memory_order_release);
    raiseIfRegistered (E_PLAYBACK, 0);
    silencePlayback();
    dropRequests();
    sendClockStop();
}

void setBlockFollow (int value)
{
    for (auto& follow : blockFollow)
        follow.store (value, relaxed);
}

void startPlayback (const StartRequest& request)
{
    if (request.from == StartFrom::loopStarts)
        restartTrack.store (request.track, relaxed);
    else if (request.from == StartFrom::step)
        cueStep (request.step, request.track);
    else if (request.from == StartFrom::lastStart)
        resumeSaved.store (1, relaxed);

    // Everything the first tick reads is in place before playing is set.
    placeBarAtStart();
    setBlockFollow (request.followBlocks ? 1 : 0);
    continuePending.store (1, relaxed);
    startPending.store (1, relaxed);
    playing.store (1, std::memory_order_release);
    host().wakeClock();
    raiseIfRegistered (E_PLAYBACK, 1);
}

void restartAtBoundary (std::uint8_t track)
{
    if (track == 0)
        loopSyncPending.store (1, relaxed);
    restartTrack.store (track, std::memory_order_release);
}

void tick()
{
    const std::uint32_t silencedBefore = silenceCount.load (std::memory_order_acquire);
    if (playing.load (std::memory_order_acquire) != 0)
    {
        tickNumber = playReport.ticks.load (relaxed) + 1;
        playReport.ticks.store (tickNumber, relaxed);
        shownChanged = false;
        // A stop and a new start between two ticks is still a start.
        if (startPending.exchange (0, relaxed) != 0)
            wasPlaying = 0;
        countBar (wasPlaying == 0);
        advanceOrStart();
        for (std::uint8_t t = 0; t < numTracks; ++t)
            normalizeNextStep (t);
        if (switchSongIfDue())
            shownChanged = true;
        midiClockStep();
        playTracks();

        // A stop or reset during this tick may have missed the notes it
        // started, and its MIDI Stop may have gone out before this tick's
        // clock, song position or Continue: what it queued for after the
        // stop is taken back, the notes end here and the Stop goes out again
        // after them.
        std::atomic_thread_fence (std::memory_order_seq_cst);
        if (silenceCount.load (relaxed) != silencedBefore)
        {
            const double stopTime = lastStopTime.load (relaxed);
            host().withdrawQueued (stopTime >= 0.0 ? stopTime : scheduledTickTime());
            releaseAllTracks();
            sendClockStop();
        }
        if (shownChanged)
            host().playbackReported();
    }
    wasPlaying = playing.load (relaxed);
}

void normalizeNextStep (std::uint8_t track)
{
    const int blocks = trackProps[track].Blocks;
    if (blocks == 0)
        return;

    const int used = blocks * stepsPerBlock;
    const int first = get (loopFirst[track]);
    const int last = get (loopLast[track]);
    // Only a boundary crossed while playing on can be a wrap of Tr1; inside
    // a step the next step still equals the one playing.
    const bool crossing = wasPlaying != 0 && tickInStep[track].load (relaxed) == 0;
    bool movedOn = false;

    // One walk round the whole track comes back to the step it began with.
    for (int n = 0; n <= used; ++n)
    {
        int s = get (nextStep[track]);
        if (cueSet[track].exchange (0, std::memory_order_acq_rel) != 0)
        {
            s = get (nextStep[track]);
            cueMark[track] = static_cast<std::uint8_t> (s);
        }
        else if (s != cueMark[track])
        {
            if (s == last + 1)
            {
                s = first;
                nextStep[track].store (static_cast<std::uint8_t> (s), relaxed);
            }
            else if (s < used)
            {
                cueMark[track] = none;
            }
            else
            {
                s = 0;
                nextStep[track].store (0, relaxed);
            }
        }

        const int current = get (playStep[track]);
        if (getStepStatus (track, static_cast<std::uint8_t> (s)) != StepStatus::Skip)
        {
            if (track == 0 && crossing && s <= current)
                loopSyncPending.store (1, relaxed);
            allSkipped[track].store (0, relaxed);
            if (movedOn)
                report (playReport.tracks[track].markerOffTick, track);
            return;
        }
        // Back at the playing step after moving on: every step is skipped. A
        // skipped step where the walk begins (as at a start) takes no time.
        if (movedOn && s == current)
        {
            allSkipped[track].store (1, relaxed);
            report (playReport.tracks[track].markerOffTick, track);
            return;
        }
        nextStep[track].store (static_cast<std::uint8_t> (s + 1), relaxed);
        movedOn = true;
    }
    report (playReport.tracks[track].markerOffTick, track);
}

void cueStep (std::uint8_t step, std::uint8_t track)
{
    if (track >= numTracks)
        return;
    nextStep[track].store (step, relaxed);
    if (playing.load (relaxed) != 0)
    {
        cueWhilePlaying[track].store (1, relaxed);
        if (track == 0)
            loopSyncPending.store (1, relaxed);
    }
    else
    {
        cueWhileStopped[track].store (1, relaxed);
    }
    cueSet[track].store (1, std::memory_order_release);
}

namespace
{
void placeAllTracks (std::uint32_t ticks)
{
    for (std::uint8_t t = 0; t < numTracks; ++t)
        placeTrack (t, ticks);
    resumeSaved.store (1, relaxed);
}

void startFollowedRun (bool wakeClock)
{
    setBlockFollow (1);
    continuePending.store (1, relaxed);
    startPending.store (1, relaxed);
    playing.store (1, std::memory_order_release);
    if (wakeClock)
        host().wakeClock();
    raiseIfRegistered (E_PLAYBACK, 1);
}
} // namespace

void startFollowedPlayback (bool fromStartPositions, std::uint32_t ticks, bool wakeClock)
{
    if (fromStartPositions)
        restartTrack.store (0, relaxed);
    else
        placeAllTracks (ticks);
    startFollowedRun (wakeClock);
}

void resumeFollowedPlayback (std::uint32_t ticks)
{
    // Before the resume it belongs to, which a tick may take at once.
    resumeInsideSteps.store (1, relaxed);
    placeAllTracks (ticks);
    startFollowedRun (true);
}

std::uint32_t ticksFromSongPosition (std::int64_t songPositionTicks)
{
    constexpr std::int64_t clocksPerSixteenth = 6;
    const std::int64_t offset = static_cast<std::int64_t> (stepOffset.load (relaxed)) * clocksPerSixteenth * ticksPerClock.load (relaxed);
    return static_cast<std::uint32_t> (std::max<std::int64_t> (0, songPositionTicks - offset));
}

void stopFollowedPlayback (double stopTime)
{
    if (playing.load (relaxed) != 0)
        stopPlayback (stopTime);
}

void seedStepChance (std::uint32_t seed)
{
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        // Spread the seed per track (a 32-bit finaliser) and keep it non-zero.
        std::uint32_t z = seed + 0x9E3779B9u * (t + 1u);
        z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
        z = (z ^ (z >> 13)) * 0xC2B2AE35u;
        z ^= z >> 16;
        chanceState[t].store (z != 0 ? z : 1u, relaxed);
    }
}

void releaseTrackNotes (std::uint8_t track)
{
    if (track >= numTracks)
        return;
    for (int j = 0; j < notesPerStep; ++j)
    {
        const std::uint8_t note = soundingNotes[track][j].exchange (none, std::memory_order_acquire);
        startNote (note, 0, track);
        stepNotes[track][j].store (none, relaxed);
    }
}

bool resetPlayback (bool (*load)())
{
    if (playing.load (relaxed) != 0)
        stopPlayback();
    // Notes still recorded (by a tick that overlapped a stop) end now, while
    // the channels they started on are still those of the sequence.
    releaseAllTracks();

    const bool loaded = load != nullptr && load();
    if (! loaded)
        clearSequenceData();

    rewindAllTracksToStepZero();
    dropRequests();
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        const PlayRange range = playRangeFromLoop (t);
        loopFirst[t].store (range.first, relaxed);
        loopLast[t].store (range.last, relaxed);
        allSkipped[t].store (0, relaxed);
    }

    continuePending.store (0, relaxed);
    loopSyncPending.store (0, relaxed);
    startPending.store (0, relaxed);
    muteAll.store (0, relaxed);
    return loaded;
}

bool initialisePlayback (bool (*load)())
{
    playing.store (0, relaxed);
    actvTrk = 0;
    for (std::uint8_t t = 0; t < numTracks; ++t)
        currentBlock[t] = 0;
    setBlockFollow (1);

    std::uint16_t base = timeBase.load (relaxed);
    if (base == 0)
        base = 1;
    const std::uint16_t larger = timeBaseExport > base ? timeBaseExport : base;
    timeBaseExport = static_cast<std::uint16_t> (base * (larger / base));
    timeBase.store (base, relaxed);

    const bool loaded = resetPlayback (load);
    seedStepChance (static_cast<std::uint32_t> (host().millisecondCounter()));
    fitToScaleDir.store (0, relaxed);

    // A time base below 24 (only from a hand-edited settings file) would give
    // no clock at all and a zero tick rate; one clock per tick is the floor.
    const int perClock = timeBase.load (relaxed) / 24;
    const auto clamped = static_cast<std::uint8_t> (perClock < 1 ? 1 : perClock);
    ticksPerClock.store (clamped, relaxed);
    timeBase.store (static_cast<std::uint16_t> (clamped * 24), relaxed);
    return loaded;
}
