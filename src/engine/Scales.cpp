/*
 * Tests whether a pitch class belongs to a scale type, and holds the scale settings those tests
 * read. A type in 0..14 is looked up in the preset bit sets, 15..24 in userScaleTones and 25 in
 * scaleBuffer. fitToScale and buildScaleNoteList both apply that test relative to the current
 * root. applyUserScaleCount and nextAvailableScale share the availableScales mask, which has one
 * bit per scale type.
 */
#include "engine/Scales.h"

std::atomic<int> scale { 1 };
std::atomic<std::uint8_t> root { 0 };
int availableScales = 0x7FFF;
std::uint8_t userScaleCount = 3;
std::atomic<std::uint16_t> userScaleTones[numUserScales] { 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF };
std::atomic<int> scaleBuffer[pitchClasses] {};
int scaleBeforeBuffer = 1;
std::uint8_t totalTransposeScope = 3;
std::uint8_t fitScope = 2;
std::atomic<std::int8_t> fitToScaleDir { 0 };
std::uint8_t scaleNoteList[scaleNoteListSize] {};

// Any pitch class outside 0..11, or any type outside these three ranges, reads as not in the
// scale.
bool inScale (int type, int pitchClass)
{
    if (pitchClass < 0 || pitchClass >= pitchClasses)
        return false;
    if (type == userScaleBufferType)
        return scaleBuffer[pitchClass] != 0;
    if (type >= 0 && type < numPresetScales)
        return ((presetScaleTones[static_cast<std::size_t> (type)] >> pitchClass) & 1) != 0;
    if (type >= firstUserScaleType && type < firstUserScaleType + numUserScales)
        return ((userScaleTones[type - firstUserScaleType] >> pitchClass) & 1) != 0;
    return false;
}

std::uint8_t fitToScale (std::uint8_t note)
{
    constexpr std::uint8_t noNote = 255;
    const int direction = fitToScaleDir.load (std::memory_order_relaxed);
    if (direction == 0 || note == noNote)
        return note;

    // Only the sign of the direction counts, so 1, 2 and 3 all fit upward. Example: Major (0xAB5)
    // over root C, note 61 going up: pitch class 1 is not set, so the note moves to 62, pitch
    // class 2 is set, and 62 is returned.
    const int stepBy = direction > 0 ? 1 : -1;
    int n = note;
    for (int tries = 0; tries < pitchClasses; ++tries)
    {
        const int pitchClass = wrapPitchClass (n - root);
        if (inScale (scale, pitchClass))
            return static_cast<std::uint8_t> (n);
        // Leaving 0..127 gives up with 255 instead of wrapping to the other end.
        n += stepBy;
        if (n < 0 || n > 127)
            return noNote;
    }
    return noNote;
}

void buildScaleNoteList()
{
    const int type = scale.load (std::memory_order_relaxed);
    const int base = root.load (std::memory_order_relaxed);
    int count = 0;
    for (int note = 0; note < 128; ++note)
        if (inScale (type, wrapPitchClass (note - base)))
            scaleNoteList[count++] = static_cast<std::uint8_t> (note);
    // At most 128 notes match, so the 255 end marker at index 128 still fits.
    scaleNoteList[count] = 255;
}

void applyUserScaleCount()
{
    for (int k = 0; k < numUserScales; ++k)
    {
        // User scale k has the mask bit of its type, 15 + k.
        const int bit = 1 << (firstUserScaleType + k);
        availableScales = k < userScaleCount ? (availableScales | bit) : (availableScales & ~bit);
    }
}

namespace
{
const char* const outOfRange = "--";

bool validScaleType (int type) { return type >= 0 && type < numScaleTypes; }
} // namespace

const char* scaleNameText (int type)
{
    return validScaleType (type) ? scaleNames[static_cast<std::size_t> (type)] : outOfRange;
}

const char* scaleCodeText (int type)
{
    return validScaleType (type) ? scaleCodes[static_cast<std::size_t> (type)] : outOfRange;
}

const char* rootText (int rootTone)
{
    return rootTone >= 0 && rootTone < pitchClasses ? rootNames[static_cast<std::size_t> (rootTone)] : outOfRange;
}

int nextAvailableScale (int from, int direction)
{
    const int stepBy = direction >= 0 ? 1 : -1;
    for (int i = 1; i < numScaleTypes; ++i)
    {
        // The second modulo keeps negative sums in range. Example: from 0 going down, (0 - 1) % 26
        // is -1, and adding 26 and taking the modulo again gives 25.
        const int type = ((from + stepBy * i) % numScaleTypes + numScaleTypes) % numScaleTypes;
        if (((availableScales >> type) & 1) != 0)
            return type;
    }
    return from;
}
