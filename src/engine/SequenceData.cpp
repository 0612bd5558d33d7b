/*
 * Holds the step grid, the track properties, the per-channel volume and program, and the tempo and
 * sync settings. It also derives values from them: a step's length in ticks, its status, its
 * ratchet strike times, and four-level views of velocity, gate, probability and ratchet. The
 * setters reject bad input by returning false without changing anything. setBlocks also resets the
 * loop and the playback loop range. captureSequenceTables and applySequenceTables move all five
 * tables at once as raw bytes.
 */
#include "engine/SequenceData.h"

#include "engine/OutputRouting.h"
#include "engine/Playback.h"

#include <algorithm>
#include <cstring>

StepRecord steps[numTracks][numSteps];
TrackProp trackProps[numTracks];
std::uint8_t trackChannel[numTracks];
std::uint8_t channelVolume[numChannels];
std::uint8_t channelProgram[numChannels];
std::uint8_t sentVolume[numChannels];
std::uint8_t sentProgram[numChannels];

std::atomic<std::uint16_t> bpm { defaultBpm };
std::atomic<std::uint16_t> bpmMax { defaultBpmMax };
std::atomic<std::uint16_t> timeBase { defaultTimeBase };
std::atomic<std::uint8_t> ticksPerClock { defaultTimeBase / 24 };
std::uint16_t timeBaseExport = defaultTimeBaseExport;
std::atomic<std::int16_t> stepOffset { 0 };
std::atomic<int> syncOn { 0 };
int autoResume = 1;
int stepPreviewOnPlayback = 0;
std::atomic<int> routing[numTracks] {};

std::atomic<std::uint8_t> actvTrk { 0 };
std::atomic<std::uint8_t> currentBlock[numTracks] {};
std::uint8_t targetStep = 0;
std::uint8_t previewStep = none;

namespace
{
bool validTrack (std::uint8_t track) { return track < numTracks; }

// A step counts as used only below Blocks * stepsPerBlock of its track.
bool usedStep (std::uint8_t track, std::uint8_t step)
{
    return validTrack (track) && step < usedSteps (track);
}

// The comparisons are strict, from the highest threshold down. A value equal to t1 reads as level
// 0, and only a value above t3 reads as 3.
std::uint8_t levelByThresholds (std::uint8_t value, std::uint8_t t3, std::uint8_t t2, std::uint8_t t1)
{
    if (value > t3) return 3;
    if (value > t2) return 2;
    if (value > t1) return 1;
    return 0;
}
} // namespace

std::uint16_t usedSteps (std::uint8_t track)
{
    return validTrack (track) ? static_cast<std::uint16_t> (trackProps[track].Blocks * stepsPerBlock) : 0;
}

// Returns 0 for an unused step or a StepTime index outside stepTimeUnits. The length comes from
// unit * base * num / (8 * den), or, with Tripret, unit * base * num * 2 / (24 * den), which is
// two thirds as long. Example: unit 2, base 96, 1/1 gives 24 ticks straight and 16 as a triplet. A
// denominator of 0 counts as 1.
std::uint16_t getStepLength (std::uint8_t track, std::uint8_t step, bool forExport)
{
    if (! usedStep (track, step))
        return 0;

    const auto& prop = trackProps[track];
    const auto& rec = steps[track][step];
    if (prop.StepTime >= stepTimeUnits.size())
        return 0;

    const std::uint64_t unit = stepTimeUnits[prop.StepTime];
    const std::uint64_t tb = timeBase.load (std::memory_order_relaxed);
    const std::uint64_t base = forExport ? timeBaseExport : tb;
    const std::uint64_t num = rec.StepTimeMagNum;
    const std::uint64_t den = rec.StepTimeMagDen == 0 ? 1 : rec.StepTimeMagDen;

    const std::uint64_t full = prop.Tripret != 0 ? unit * base * num * 2 / (24 * den)
                                                 : unit * base * num / (8 * den);
    // The product is formed in 64 bits and then cut to 16.
    auto length = static_cast<std::uint16_t> (full);

    if (rec.SwingResOn == 0 || tb == 0)
        return length;

    // Swing always scales by the live timeBase, even when the length was taken from
    // timeBaseExport. Example: SwingValue 48, length 24, tb 96 gives 12, so the step lengthens to
    // 36 or shortens to 12.
    const std::int32_t swing = static_cast<std::int32_t> (prop.SwingValue) * length / static_cast<std::int32_t> (tb);
    if (rec.SwingResLengthen == 1)
        return static_cast<std::uint16_t> (length + swing);

    // Any SwingResLengthen other than 1 shortens the step, and a result read as negative becomes
    // 0.
    const auto shortened = static_cast<std::int16_t> (static_cast<std::uint16_t> (length - swing));
    return shortened < 0 ? 0 : static_cast<std::uint16_t> (shortened);
}

// The checks run in order: an unused step is Off, a zero length or the Skip flag is Skip, a tie is
// Tie, any other MuteTie is Mute, and otherwise the step is On only if it has a note.
StepStatus getStepStatus (std::uint8_t track, std::uint8_t step)
{
    if (! usedStep (track, step))
        return StepStatus::Off;
    if (getStepLength (track, step, false) == 0)
        return StepStatus::Skip;

    const auto& rec = steps[track][step];
    if (rec.Skip != 0)
        return StepStatus::Skip;
    if (rec.MuteTie == muteTieTie)
        return StepStatus::Tie;
    if (rec.MuteTie != muteTieNone)
        return StepStatus::Mute;

    const bool hasNote = std::any_of (std::begin (rec.Note), std::end (rec.Note), [] (std::uint8_t n) { return n != none; });
    return hasNote ? StepStatus::On : StepStatus::Off;
}

StepRecord makeDefaultStep (std::uint8_t stepIndex)
{
    StepRecord rec {};
    std::fill (std::begin (rec.Note), std::end (rec.Note), none);
    rec.Velocity = velocityLevels[2];
    rec.StepTimeMagNum = 1;
    rec.StepTimeMagDen = 1;
    rec.SwingResOn = 1;
    // Even steps lengthen and odd steps shorten, so the default swing alternates in pairs of
    // steps.
    rec.SwingResLengthen = (stepIndex % 2 == 0) ? 1 : 0;
    rec.GateTime = gateLevels[3];
    rec.MuteTie = muteTieNone;
    rec.Skip = 0;
    rec.Probability = probabilityLevels.back();
    rec.Ratchet = ratchetLevels.front();
    return rec;
}

PlayRange playRangeFromLoop (std::uint8_t track)
{
    const auto& prop = trackProps[track];
    // The max with 1 keeps lastUsed at 0 when a track has no used steps, instead of underflowing.
    const auto lastUsed = static_cast<std::uint8_t> (std::max<int> (usedSteps (track), 1) - 1);
    // With the loop on, a missing start falls back to step 0 and a missing end to the last used
    // step. With the loop off, the whole used range plays.
    if (prop.LoopOn == 1)
        return { prop.LoopStart == none ? std::uint8_t { 0 } : prop.LoopStart,
                 prop.LoopEnd == none ? lastUsed : prop.LoopEnd };
    return { 0, lastUsed };
}

// Returns false when the count is outside 1..maxBlocks or is unchanged, and then touches nothing.
bool setBlocks (std::uint8_t track, std::uint8_t blocks)
{
    if (! validTrack (track) || blocks < 1 || blocks > maxBlocks)
        return false;

    auto& prop = trackProps[track];
    if (prop.Blocks == blocks)
        return false;

    prop.Blocks = blocks;

    // When the track shrinks below its current block, both the block and the next step move back
    // to 0.
    if (currentBlock[track] >= blocks)
    {
        currentBlock[track] = 0;
        nextStep[track].store (0, std::memory_order_relaxed);
    }

    // Any change of block count drops the loop, and the playback loop range becomes the whole used
    // steps, 0 to blocks * stepsPerBlock - 1.
    prop.LoopOn = 0;
    prop.LoopStart = none;
    prop.LoopEnd = none;
    loopFirst[track] = 0;
    loopLast[track] = static_cast<std::uint8_t> (blocks * stepsPerBlock - 1);
    return true;
}

void clearSequenceData()
{
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        for (int s = 0; s < numSteps; ++s)
            steps[t][s] = makeDefaultStep (static_cast<std::uint8_t> (s));

        auto& prop = trackProps[t];
        prop.StepTime = defaultStepTime;
        prop.Tripret = 0;
        prop.SwingValue = 0;
        // setBlocks does nothing when the track already has 1 block, so the loop fields are
        // cleared again explicitly below.
        setBlocks (t, 1);
        trackChannel[t] = t;
        prop.LoopStart = none;
        prop.LoopEnd = none;
        prop.LoopOn = 0;
        prop.Mute = 0;
    }

    std::fill (std::begin (channelVolume), std::end (channelVolume), defaultChannelVolume);
    std::fill (std::begin (channelProgram), std::end (channelProgram), defaultChannelProgram);

    // The channel settings are sent only after every track's channel and the volume and program
    // tables have been filled.
    for (std::uint8_t t = 0; t < numTracks; ++t)
        sendChannelSettings (t, true);
}

// A velocity above velocityLevels[2] reads as 3, above [1] as 2, above [0] as 1, and anything else
// as 0. The gate, probability and ratchet level functions work the same way.
std::uint8_t levelOfVelocity (std::uint8_t velocity)
{
    return levelByThresholds (velocity, velocityLevels[2], velocityLevels[1], velocityLevels[0]);
}

std::uint8_t levelOfGate (std::uint8_t gate)
{
    return levelByThresholds (gate, gateLevels[2], gateLevels[1], gateLevels[0]);
}

std::uint8_t getVelocityLevel (std::uint8_t track, std::uint8_t step)
{
    // These level getters and setters check only step < numSteps, so steps beyond the used blocks
    // can be read and written too.
    return validTrack (track) && step < numSteps ? levelOfVelocity (steps[track][step].Velocity) : 0;
}

bool setVelocityLevel (std::uint8_t track, std::uint8_t step, std::uint8_t level)
{
    if (! validTrack (track) || step >= numSteps || level >= velocityLevels.size())
        return false;
    steps[track][step].Velocity = velocityLevels[level];
    return true;
}

std::uint8_t getGateLevel (std::uint8_t track, std::uint8_t step)
{
    return validTrack (track) && step < numSteps ? levelOfGate (steps[track][step].GateTime) : 0;
}

bool setGateLevel (std::uint8_t track, std::uint8_t step, std::uint8_t level)
{
    if (! validTrack (track) || step >= numSteps || level >= gateLevels.size())
        return false;
    steps[track][step].GateTime = gateLevels[level];
    return true;
}

std::uint8_t levelOfProbability (std::uint8_t percent)
{
    return levelByThresholds (percent, probabilityLevels[2], probabilityLevels[1], probabilityLevels[0]);
}

std::uint8_t levelOfRatchet (std::uint8_t strikes)
{
    return levelByThresholds (strikes, ratchetLevels[2], ratchetLevels[1], ratchetLevels[0]);
}

std::uint8_t getProbabilityLevel (std::uint8_t track, std::uint8_t step)
{
    return validTrack (track) && step < numSteps ? levelOfProbability (steps[track][step].Probability) : 0;
}

bool setProbabilityLevel (std::uint8_t track, std::uint8_t step, std::uint8_t level)
{
    if (! validTrack (track) || step >= numSteps || level >= probabilityLevels.size())
        return false;
    steps[track][step].Probability = probabilityLevels[level];
    return true;
}

std::uint8_t getRatchetLevel (std::uint8_t track, std::uint8_t step)
{
    return validTrack (track) && step < numSteps ? levelOfRatchet (steps[track][step].Ratchet) : 0;
}

bool setRatchetLevel (std::uint8_t track, std::uint8_t step, std::uint8_t level)
{
    if (! validTrack (track) || step >= numSteps || level >= ratchetLevels.size())
        return false;
    steps[track][step].Ratchet = ratchetLevels[level];
    return true;
}

// A ratchet of 0 counts as one strike. The count is capped at the length, taken as at least 1, so
// each strike gets at least one tick. Example: ratchet 4 on a 3-tick step gives 3 strikes.
std::uint8_t strikesInStep (std::uint8_t ratchet, std::uint32_t length)
{
    const std::uint32_t asked = ratchet == 0 ? 1 : ratchet;
    return static_cast<std::uint8_t> (std::min (asked, std::max<std::uint32_t> (length, 1)));
}

// Strikes split the length evenly, using 64 bits. Example: length 24 with 3 strikes starts strike
// 1 at tick 8.
std::uint32_t strikeStart (std::uint32_t length, std::uint8_t strikes, std::uint8_t strike)
{
    return strikes == 0 ? 0 : static_cast<std::uint32_t> (std::uint64_t { length } * strike / strikes);
}

// Packs the magnification as numerator * 10 + denominator, with a denominator of 0 taken as 1.
// Example: 3/2 gives 32.
std::uint8_t getStepTimeMag (std::uint8_t track, std::uint8_t step)
{
    if (! validTrack (track) || step >= numSteps)
        return 0;
    const auto& rec = steps[track][step];
    return static_cast<std::uint8_t> (rec.StepTimeMagNum * 10 + (rec.StepTimeMagDen == 0 ? 1 : rec.StepTimeMagDen));
}

// Only codes listed in magnificationCodes are taken, and each is split back into code / 10 over
// code % 10.
bool setStepTimeMag (std::uint8_t track, std::uint8_t step, std::uint8_t code)
{
    if (! validTrack (track) || step >= numSteps
        || std::find (magnificationCodes.begin(), magnificationCodes.end(), code) == magnificationCodes.end())
        return false;
    auto& rec = steps[track][step];
    rec.StepTimeMagNum = code / 10;
    rec.StepTimeMagDen = code % 10;
    return true;
}

bool setStepTime (std::uint8_t track, int value)
{
    if (! validTrack (track) || value < 0 || value >= static_cast<int> (stepTimeUnits.size()))
        return false;
    trackProps[track].StepTime = static_cast<std::uint8_t> (value);
    return true;
}

bool setTripret (std::uint8_t track, int value)
{
    if (! validTrack (track) || value < 0 || value > 1)
        return false;
    trackProps[track].Tripret = static_cast<std::uint8_t> (value);
    return true;
}

// The allowed range is -timeBase..timeBase, using the time base at the moment of the call.
bool setSwingValue (std::uint8_t track, int value)
{
    const int tb = timeBase.load (std::memory_order_relaxed);
    if (! validTrack (track) || value < -tb || value > tb)
        return false;
    trackProps[track].SwingValue = static_cast<std::int16_t> (value);
    return true;
}

// A channel change is refused while playing.
bool setChannel (std::uint8_t track, int channel)
{
    if (! validTrack (track) || channel < 0 || channel >= numChannels
        || playing.load (std::memory_order_relaxed) != 0)
        return false;
    trackChannel[track] = static_cast<std::uint8_t> (channel);
    return true;
}

bool setVolume (std::uint8_t track, int volume)
{
    if (! validTrack (track) || volume < 0 || volume > 127)
        return false;
    // Volume and program are stored per channel, not per track, so tracks on the same channel
    // share them. The low four bits of the track's channel pick the entry, and the change is sent
    // at once.
    channelVolume[trackChannel[track] & 0x0F] = static_cast<std::uint8_t> (volume);
    sendChannelSettings (track, false);
    return true;
}

bool setProgramChange (std::uint8_t track, int program)
{
    if (! validTrack (track) || program < 0 || program > 127)
        return false;
    channelProgram[trackChannel[track] & 0x0F] = static_cast<std::uint8_t> (program);
    sendChannelSettings (track, false);
    return true;
}

std::uint8_t getVolume (std::uint8_t track)
{
    return validTrack (track) ? channelVolume[trackChannel[track] & 0x0F] : 0;
}

std::uint8_t getProgramChange (std::uint8_t track)
{
    return validTrack (track) ? channelProgram[trackChannel[track] & 0x0F] : 0;
}

bool setBpm (int value)
{
    // Tempo must lie between 1 and the current bpmMax.
    if (value < 1 || value > bpmMax.load (std::memory_order_relaxed))
        return false;
    bpm.store (static_cast<std::uint16_t> (value), std::memory_order_relaxed);
    return true;
}

bool setStepOffset (int value)
{
    if (value < minStepOffset || value > maxStepOffset)
        return false;
    stepOffset.store (static_cast<std::int16_t> (value), std::memory_order_relaxed);
    return true;
}

void captureSequenceTables (SequenceTables& tables)
{
    std::memcpy (tables.steps, steps, sizeof (steps));
    std::memcpy (tables.props, trackProps, sizeof (trackProps));
    std::memcpy (tables.channel, trackChannel, sizeof (trackChannel));
    std::memcpy (tables.volume, channelVolume, sizeof (channelVolume));
    std::memcpy (tables.program, channelProgram, sizeof (channelProgram));
}

// Only the tables are overwritten: no channel settings are sent and no playback state is changed.
void applySequenceTables (const SequenceTables& tables)
{
    std::memcpy (steps, tables.steps, sizeof (steps));
    std::memcpy (trackProps, tables.props, sizeof (trackProps));
    std::memcpy (trackChannel, tables.channel, sizeof (trackChannel));
    std::memcpy (channelVolume, tables.volume, sizeof (channelVolume));
    std::memcpy (channelProgram, tables.program, sizeof (channelProgram));
}
