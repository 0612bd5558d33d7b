/*
 * Moves every note in totalTransposeScope by the step from the offset applied so far to the ring
 * pad's offset, but only when all of the moved notes stay within 0..127.
 */
#include "controller/commands/EditCommands.h"
#include "controller/scales/ScaleMode.h"
#include "engine/Scales.h"
#include "controller/entry/ScopedSteps.h"

void totalTranspose (int ringIndex)
{
    if (ringIndex < 0 || ringIndex >= pitchClasses)
        return;
    const int target = ringOffset (ringIndex, transposeDirection);
    transposeTarget = static_cast<std::int8_t> (target);
    // e.g. applied 5 and target -2 move each note by -7.
    const int change = target - transposeApplied;

    bool fits = true;
    forEachStepInScope (totalTransposeScope, [change, &fits] (const StepRecord& rec)
    {
        for (std::uint8_t note : rec.Note)
            if (note != none && (note + change < 0 || note + change > 127))
                fits = false;
    });
    // A refused move still records the target.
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
