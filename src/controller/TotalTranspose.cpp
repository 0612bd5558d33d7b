/*
 * Moves every note of the steps in the total-transpose scope to the offset picked on the
 * twelve-place ring. It moves by the difference from the offset already applied, so repeated picks
 * do not add up.
 */
#include "controller/EditCommands.h"
#include "controller/ScaleMode.h"
#include "controller/Scales.h"
#include "controller/ScopedSteps.h"

namespace
{
// The offset of ring index i under the transposition direction: down
// i - 12 (0 for i = 0), up i, nearest i up to 6 and i - 12 above.
int ringOffset (int ringIndex)
{
    constexpr int octave = 12;
    constexpr int nearestTurn = 6;
    switch (transposeDirection)
    {
        case 0: return ringIndex == 0 ? 0 : ringIndex - octave;
        case 2: return ringIndex;
        default: return ringIndex <= nearestTurn ? ringIndex : ringIndex - octave;
    }
}
} // namespace

void totalTranspose (int ringIndex)
{
    if (ringIndex < 0 || ringIndex >= pitchClasses)
        return;
    const int target = ringOffset (ringIndex);
    transposeTarget = static_cast<std::int8_t> (target);
    // Example: applied +3 and ring index 5 under nearest gives target 5, so change is +2.
    const int change = target - transposeApplied;

    // Every note is checked before any moves. One note leaving 0-127 refuses the whole step, and
    // transposeApplied stays as it was, although transposeTarget already holds the new offset.
    bool fits = true;
    forEachStepInScope (totalTransposeScope, [change, &fits] (const StepRecord& rec)
    {
        for (std::uint8_t note : rec.Note)
            if (note != none && (note + change < 0 || note + change > 127))
                fits = false;
    });
    if (! fits)
        return;

    forEachStepInScope (totalTransposeScope, [change] (StepRecord& rec)
    {
        for (std::uint8_t& note : rec.Note)
            if (note != none)
                note = static_cast<std::uint8_t> (note + change);
    });
    transposeApplied = static_cast<std::int8_t> (target);
}
