#include "controller/scales/ScaleMode.h"
#include "controller/scales/ScaleModeState.h"
#include "engine/Scales.h"
#include "controller/entry/ScopedSteps.h"

namespace
{

// The fit direction as the two fit pads switch it in Scale mode: pressing
// holds an odd state, releasing latches (1 -> 2, -1 -> -2) or ends it
// (3 and -3 -> 0).
struct FitTransition
{
    std::int8_t from;
    std::uint8_t pad;
    int event;
    std::int8_t to;
};

constexpr FitTransition fitTransitions[] {
    { 0, fitUpPad, Press, 1 },   { 2, fitUpPad, Press, 3 },   { -2, fitUpPad, Press, 1 },
    { 1, fitUpPad, Release, 2 }, { 3, fitUpPad, Release, 0 },
    { 0, fitDownPad, Press, -1 }, { 2, fitDownPad, Press, -1 }, { -2, fitDownPad, Press, -3 },
    { -1, fitDownPad, Release, -2 }, { -3, fitDownPad, Release, 0 },
};

void updateCommitArmed()
{
    fitCommitArmed = fitToScaleDir.load() % 2 != 0 ? 1 : 0;
}
} // namespace

int fitCommitArmed = 0;

void fitPad (std::uint8_t pad, int event)
{
    const std::int8_t direction = fitToScaleDir.load();
    for (const auto& transition : fitTransitions)
        if (transition.from == direction && transition.pad == pad && transition.event == event)
        {
            fitToScaleDir = transition.to;
            break;
        }
    updateCommitArmed();
}

// Fits every stored note in the fit scope in the held direction (255 where
// no scale note is in reach) and switches fitting off.
void commitFit()
{
    forEachStepInScope (fitScope, [] (StepRecord& rec)
    {
        for (std::uint8_t& note : rec.Note)
            note = fitToScale (note);
    });
    fitToScaleDir = 0;
    updateCommitArmed();
}

// Leaving Scale mode with a fit pad held counts as its release.
void releaseFitPads()
{
    const std::int8_t direction = fitToScaleDir.load();
    if (direction % 2 != 0)
        fitToScaleDir = static_cast<std::int8_t> (direction == 1 ? 2 : direction == -1 ? -2 : 0);
    updateCommitArmed();
}
