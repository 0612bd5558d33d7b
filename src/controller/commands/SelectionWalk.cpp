/*
 * Measures and walks the active track's selection, whose end may lie before its anchor so that it
 * wraps past the last used step; the edit commands pair selectionSize with selectionStep to visit
 * it in order.
 */
#include "controller/commands/SelectionWalk.h"

#include "controller/input/PadInput.h"
#include "controller/entry/StepEntry.h"
#include "engine/SequenceData.h"

namespace
{
bool inSelection (int step)
{
    if (selectionAnchor <= selectionEnd)
        return step >= selectionAnchor && step <= selectionEnd;
    return step >= selectionAnchor || step <= selectionEnd;
}
} // namespace

int trackLength() { return usedSteps (actvTrk); }

int selectionSize()
{
    const int length = trackLength();
    if (selectionAnchor >= length || selectionEnd == none)
        return 0;
    int n = 0;
    // Example: length 32, anchor 30, end 1 counts steps 30, 31, 0 and 1, giving 4.
    while (n < length && inSelection ((selectionAnchor + n) % length))
        ++n;
    return n;
}

std::uint8_t selectionStep (int i)
{
    return static_cast<std::uint8_t> ((selectionAnchor + i) % trackLength());
}

bool selectionWraps() { return selectionAnchor != none && selectionEnd < selectionAnchor; }

void endSelection()
{
    clearSelection();
    editState = Idle;
    stopStepPreview();
}
