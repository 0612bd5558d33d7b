#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

// The four tracks of 128 steps, their properties, the per-channel tables and
// the general properties. All tables are plain static storage: the playback
// tick reads them on the timer thread while the editors write them on the
// message thread, one byte (or one aligned 16-bit value) at a time.

constexpr std::uint8_t numTracks = 4;
constexpr std::uint8_t numSteps = 128;
constexpr std::uint8_t stepsPerBlock = 32;
constexpr std::uint8_t maxBlocks = 4;
constexpr std::uint8_t notesPerStep = 6;
constexpr std::uint8_t numChannels = 16;
constexpr std::uint8_t none = 255;

struct StepRecord
{
    std::uint8_t Note[notesPerStep];
    std::uint8_t Velocity;
    std::uint8_t StepTimeMagNum;
    std::uint8_t StepTimeMagDen;
    std::uint8_t SwingResOn;
    std::uint8_t SwingResLengthen;
    std::uint8_t GateTime;
    std::uint8_t MuteTie;
    std::uint8_t Skip;
    // Kept beside Velka.dat, in its companion file: the chance in percent
    // that the step plays on a pass, and the strikes it splits into.
    std::uint8_t Probability;
    std::uint8_t Ratchet;
};
// The first 14 bytes of a step are its record in Velka.dat.
constexpr std::size_t storedStepBytes = 14;
static_assert (offsetof (StepRecord, Probability) == storedStepBytes, "the stored fields come first");
static_assert (sizeof (StepRecord) == storedStepBytes + 2, "StepRecord is plain bytes without padding");

struct TrackProp
{
    std::uint8_t StepTime;
    std::uint8_t Tripret;
    std::int16_t SwingValue; // stored little-endian, as in the file
    std::uint8_t Blocks;
    std::uint8_t LoopStart;
    std::uint8_t LoopEnd;
    std::uint8_t LoopOn;
    std::uint8_t Mute;
    std::uint8_t Reserved;
};
static_assert (sizeof (TrackProp) == 10, "TrackProp is the 10-byte file layout");
static_assert (std::endian::native == std::endian::little, "the tables are the little-endian file layout");

enum class StepStatus : std::uint8_t { Off = 0, Mute = 1, On = 2, Tie = 3, Skip = 4 };

enum MuteTieValue : std::uint8_t { muteTieNone = 0, muteTieTie = 1, muteTieMute = 2 };

// Sequence data: the part saved in the resume file.
extern StepRecord steps[numTracks][numSteps];
extern TrackProp trackProps[numTracks];
extern std::uint8_t trackChannel[numTracks];
extern std::uint8_t channelVolume[numChannels];
extern std::uint8_t channelProgram[numChannels];

// The sequence tables as one value (every step field, also those Velka.dat
// has no room for).
struct SequenceTables
{
    StepRecord steps[numTracks][numSteps];
    TrackProp props[numTracks];
    std::uint8_t channel[numTracks];
    std::uint8_t volume[numChannels];
    std::uint8_t program[numChannels];
};

// The tables as one value, and back (message thread, while the tables are
// not played from).
void captureSequenceTables (SequenceTables& tables);
void applySequenceTables (const SequenceTables& tables);

// Last volume and program actually sent on each channel (working state).
extern std::uint8_t sentVolume[numChannels];
extern std::uint8_t sentProgram[numChannels];

// General properties. The clock thread reads bpm and timeBase while the
// message thread may change them, so they are atomics.
extern std::atomic<std::uint16_t> bpm;
extern std::atomic<std::uint16_t> bpmMax;
extern std::atomic<std::uint16_t> timeBase;
extern std::atomic<std::uint8_t> ticksPerClock;
extern std::uint16_t timeBaseExport;
extern std::atomic<std::int16_t> stepOffset;
extern std::atomic<int> syncOn;
extern int autoResume;
extern int stepPreviewOnPlayback;
extern std::atomic<int> routing[numTracks];

// Shared working state of the editors.
// The tick reads the current track and moves the current blocks, so both
// are atomics.
extern std::atomic<std::uint8_t> actvTrk;
extern std::atomic<std::uint8_t> currentBlock[numTracks];
extern std::uint8_t targetStep;
extern std::uint8_t previewStep;

// Value tables.
inline constexpr std::array<std::uint8_t, 4> velocityLevels { 31, 63, 95, 127 };
inline constexpr std::array<std::uint8_t, 4> gateLevels { 0, 1, 2, 3 };
inline constexpr std::array<std::uint8_t, 6> stepTimeUnits { 32, 16, 8, 4, 2, 1 };
inline constexpr std::array<const char*, 6> stepTimeNames { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32" };
inline constexpr std::array<const char*, 5> stepStatusNames { "OFF", "MUTE", "ON", "TIE", "SKIP" };
inline constexpr std::array<std::uint8_t, 4> probabilityLevels { 25, 50, 75, 100 };
inline constexpr std::array<std::uint8_t, 4> ratchetLevels { 1, 2, 3, 4 };
inline constexpr std::array<std::uint8_t, 15> magnificationCodes { 11, 12, 13, 14, 21, 23, 31, 32, 34, 41, 43, 51, 61, 71, 81 };

// Defaults and ranges of the general properties.
constexpr std::uint16_t defaultBpm = 120;
constexpr std::uint16_t defaultBpmMax = 399;
constexpr std::uint16_t bpmCeiling = 999;
constexpr std::uint16_t defaultTimeBase = 48;
constexpr std::uint16_t minTimeBase = 24;
constexpr std::uint16_t maxTimeBase = 960;
constexpr std::uint16_t defaultTimeBaseExport = 480;
constexpr std::int16_t minStepOffset = -199;
constexpr std::int16_t maxStepOffset = 399;

// Defaults of the track and channel tables.
constexpr std::uint8_t defaultStepTime = 2;
constexpr std::uint8_t defaultChannelVolume = 100;
constexpr std::uint8_t defaultChannelProgram = 0;

// Derived quantities.
StepStatus getStepStatus (std::uint8_t track, std::uint8_t step);
std::uint16_t getStepLength (std::uint8_t track, std::uint8_t step, bool forExport);
std::uint16_t usedSteps (std::uint8_t track);

// A ratchet splits a step of `length` ticks into strikes: as many as asked
// (a stored 0 is one) but no more than the step has ticks. Strike k of n
// begins at tick k * length / n; the last ends where the step ends.
std::uint8_t strikesInStep (std::uint8_t ratchet, std::uint32_t length);
std::uint32_t strikeStart (std::uint32_t length, std::uint8_t strikes, std::uint8_t strike);

// Defaults.
StepRecord makeDefaultStep (std::uint8_t stepIndex);
void clearSequenceData();
// A new block count that leaves the current block puts it, and the track's
// next step, back at 0; the loop is switched off. What the editors hold of
// the track (selection, preview, key notes) is for the caller to end.
bool setBlocks (std::uint8_t track, std::uint8_t blocks);

// Play range of a track from its loop fields: first and last step.
struct PlayRange { std::uint8_t first; std::uint8_t last; };
PlayRange playRangeFromLoop (std::uint8_t track);

// Swing value of a track, -timeBase..+timeBase.
bool setSwingValue (std::uint8_t track, int value);

// Level accessors: velocity and gate as level 0..3, magnification as a code.
std::uint8_t levelOfVelocity (std::uint8_t velocity);
std::uint8_t levelOfGate (std::uint8_t gate);
std::uint8_t getVelocityLevel (std::uint8_t track, std::uint8_t step);
bool setVelocityLevel (std::uint8_t track, std::uint8_t step, std::uint8_t level);
std::uint8_t getGateLevel (std::uint8_t track, std::uint8_t step);
bool setGateLevel (std::uint8_t track, std::uint8_t step, std::uint8_t level);
std::uint8_t levelOfProbability (std::uint8_t percent);
std::uint8_t levelOfRatchet (std::uint8_t strikes);
std::uint8_t getProbabilityLevel (std::uint8_t track, std::uint8_t step);
bool setProbabilityLevel (std::uint8_t track, std::uint8_t step, std::uint8_t level);
std::uint8_t getRatchetLevel (std::uint8_t track, std::uint8_t step);
bool setRatchetLevel (std::uint8_t track, std::uint8_t step, std::uint8_t level);
std::uint8_t getStepTimeMag (std::uint8_t track, std::uint8_t step);
bool setStepTimeMag (std::uint8_t track, std::uint8_t step, std::uint8_t code);

// Track property setters: each refuses an out-of-range value and keeps the
// old one. A channel changes only while stopped; notes the editors sound on
// the old channel are for the caller to end first.
bool setStepTime (std::uint8_t track, int value);
bool setTripret (std::uint8_t track, int value);
bool setChannel (std::uint8_t track, int channel);
bool setVolume (std::uint8_t track, int volume);
bool setProgramChange (std::uint8_t track, int program);
std::uint8_t getVolume (std::uint8_t track);
std::uint8_t getProgramChange (std::uint8_t track);

// General property setters.
bool setBpm (int value);
bool setStepOffset (int value);
