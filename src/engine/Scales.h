#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Scale settings: the selected scale type and root, the available scales and
// the user scales, and the scopes of total transpose and fit to scale.
constexpr int numScaleTypes = 26;
constexpr int numPresetScales = 15;
constexpr int firstUserScaleType = 15;
constexpr int numUserScales = 10;
constexpr int userScaleBufferType = 25;
constexpr int pitchClasses = 12;

// Scale, root and the user scales are read by the tick when it fits notes.
extern std::atomic<int> scale;
extern std::atomic<std::uint8_t> root;
extern int availableScales;
extern std::uint8_t userScaleCount;
extern std::atomic<std::uint16_t> userScaleTones[numUserScales];
extern std::atomic<int> scaleBuffer[pitchClasses];
extern int scaleBeforeBuffer;
extern std::uint8_t totalTransposeScope;
extern std::uint8_t fitScope;

// Fit-to-scale direction: 0 off; 2 up and -2 down while latched; 1, 3, -1, -3
// while a fit pad is held. The playback tick reads it.
extern std::atomic<std::int8_t> fitToScaleDir;

// The preset scales as pitch-class bit sets relative to the root (bit p set:
// pitch class p belongs to the scale).
inline constexpr std::array<std::uint16_t, numPresetScales> presetScaleTones {
    0xFFF, // Chromatic
    0xAB5, // Major: 0 2 4 5 7 9 11
    0x5AD, // Minor: 0 2 3 5 7 8 10
    0x9AD, // Harmonic Minor: 0 2 3 5 7 8 11
    0x295, // Major Pentatonic: 0 2 4 7 9
    0x4A9, // Minor Pentatonic: 0 3 5 7 10
    0x4E9, // Blues: 0 3 5 6 7 10
    0x18D, // Japanese: 0 2 3 7 8
    0x5B3, // Freygish: 0 1 4 5 7 8 10
    0x9CD, // Gypsy: 0 2 3 6 7 8 11
    0x9B3, // Flamenco: 0 1 4 5 7 8 11
    0x55B, // Altered: 0 1 3 4 6 8 10
    0x555, // Whole Tone: 0 2 4 6 8 10
    0x6DB, // Half-Whole Dim: 0 1 3 4 6 7 9 10
    0xB6D  // Whole-Half Dim: 0 2 3 5 6 8 9 11
};

// The names of the scale types as the status line shows them, and their
// two-letter codes on the pads.
inline constexpr std::array<const char*, numScaleTypes> scaleNames {
    "Chromatic", "Major", "Minor", "Harmonic Minor", "Major Pentatonic", "Minor Pentatonic", "Blues",
    "Japanese", "Freygish", "Gypsy", "Flamenco", "Altered", "Whole Tone", "Half-Whole Dim", "Whole-Half Dim",
    "User Scale 1", "User Scale 2", "User Scale 3", "User Scale 4", "User Scale 5",
    "User Scale 6", "User Scale 7", "User Scale 8", "User Scale 9", "User Scale 10",
    "<User Scale Buffer>"
};
inline constexpr std::array<const char*, numScaleTypes> scaleCodes {
    "CR", "MJ", "MN", "HM", "MP", "NP", "BL", "JP", "FG", "GS", "FM", "AT", "WL", "HW", "WH",
    "U1", "U2", "U3", "U4", "U5", "U6", "U7", "U8", "U9", "U0", "<>"
};
inline constexpr std::array<const char*, pitchClasses> rootNames {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"
};

// Name and code of a scale type, and the name of a root; "--" when out of range.
const char* scaleNameText (int type);
const char* scaleCodeText (int type);
const char* rootText (int rootTone);

// The next scale type after `from` (direction +1) or before it (-1),
// cyclically over all types, whose bit is set in availableScales; `from`
// itself when no other is available.
int nextAvailableScale (int from, int direction);

// Any whole number of semitones as a pitch class 0..11.
constexpr int wrapPitchClass (int semitones) { return (semitones % pitchClasses + pitchClasses) % pitchClasses; }

// Whether pitch class pc (relative to the root) belongs to scale type `type`.
bool inScale (int type, int pitchClass);

// The note moved onto the current scale in the fit direction, the note
// itself when fitting is off, or 255 when no scale note is within reach.
std::uint8_t fitToScale (std::uint8_t note);

// Every note 0..127 of the current scale over the current root, ascending,
// ended by 255 (one slot more than notes, so the chromatic scale keeps its end).
constexpr int scaleNoteListSize = 129;
extern std::uint8_t scaleNoteList[scaleNoteListSize];
void buildScaleNoteList();

// Offers user scales 1 to userScaleCount in availableScales, and no others.
void applyUserScaleCount();
