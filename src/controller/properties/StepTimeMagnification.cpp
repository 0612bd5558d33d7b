/*
 * Sets the step-time magnification of the held selection from the top row. The pad gives the
 * numerator (1 to 8). Pressing the numerator the anchor already has, while the selection agrees,
 * steps through that numerator's denominators. The value is written as 10 * numerator +
 * denominator to every selected step that is not SKIP. magMixed is set only while a press is
 * handled. rangeFlag is set on a press and cleared on a release.
 */
#include "controller/profiles/ControllerProfiles.h"
#include "controller/leds/LedFeedback.h"
#include "controller/properties/PropertyEdit.h"
#include "controller/commands/SelectionWalk.h"
#include "controller/entry/StepEntry.h"

#include <array>

namespace
{
constexpr int topRowPads = 8;

// The denominators each numerator steps through, in order, 0 ending the list.
constexpr std::array<std::array<std::uint8_t, 4>, topRowPads> denominatorCycles { {
    { 1, 2, 3, 4 }, { 1, 3, 0, 0 }, { 1, 2, 4, 0 }, { 1, 3, 0, 0 },
    { 1, 0, 0, 0 }, { 1, 0, 0, 0 }, { 1, 0, 0, 0 }, { 1, 0, 0, 0 },
} };

// Expects numerator 1 to 8. For example, numerator 1 with denominator 2 gives 3, and denominator 4
// wraps to 1. Numerator 2 with denominator 3 meets 0 and wraps to 1, and a denominator not in the
// list also gives 1.
std::uint8_t nextDenominator (std::uint8_t numerator, std::uint8_t denominator)
{
    const auto& cycle = denominatorCycles[static_cast<std::size_t> (numerator - 1)];
    for (std::size_t i = 0; i < cycle.size(); ++i)
        if (cycle[i] == denominator)
            return i + 1 < cycle.size() && cycle[i + 1] != 0 ? cycle[i + 1] : cycle[0];
    return cycle[0];
}

std::uint8_t currentTrack() { return actvTrk.load (std::memory_order_relaxed); }

bool skipped (std::uint8_t track, std::uint8_t step) { return getStepStatus (track, step) == StepStatus::Skip; }

// Whether the selected steps that are not SKIP differ from the anchor's value.
bool selectionMixed()
{
    const std::uint8_t track = currentTrack();
    const StepRecord& anchor = steps[track][selectionAnchor];
    for (int i = 0; i < selectionSize(); ++i)
    {
        const std::uint8_t step = selectionStep (i);
        const StepRecord& rec = steps[track][step];
        if (! skipped (track, step) && (rec.StepTimeMagNum != anchor.StepTimeMagNum || rec.StepTimeMagDen != anchor.StepTimeMagDen))
            return true;
    }
    return false;
}
} // namespace

void magnificationPad (std::uint8_t pad, int event)
{
    if (pad < firstTopRowPad || pad >= firstTopRowPad + topRowPads || selectionAnchor == 255)
        return;
    if (event == Release)
    {
        rangeFlag = 0;
        return;
    }
    if (event != Press)
        return;

    const std::uint8_t track = currentTrack();
    // A SKIP anchor only flashes the pad and changes nothing.
    if (skipped (track, selectionAnchor))
    {
        requestFlash (pad, Green);
        return;
    }

    magMixed = selectionMixed() ? 1 : 0;
    const StepRecord& anchor = steps[track][selectionAnchor];
    const auto numerator = static_cast<std::uint8_t> (pad - firstTopRowPad + 1);
    std::uint8_t denominator = 1;
    // A mixed selection first gets the plain numerator over 1, not the next denominator. For
    // example, an agreeing anchor at 3/1 and pad 3 gives 3/2, written as 32.
    if (anchor.StepTimeMagNum == numerator && magMixed == 0)
        denominator = nextDenominator (numerator, anchor.StepTimeMagDen);

    for (int i = 0; i < selectionSize(); ++i)
    {
        const std::uint8_t step = selectionStep (i);
        if (! skipped (track, step))
            setStepTimeMag (track, step, static_cast<std::uint8_t> (10 * numerator + denominator));
    }
    magMixed = 0;
    rangeFlag = 1;
}
