#pragma once

#include "controller/PadInput.h"
#include "engine/SequenceData.h"

#include <cstdint>

// Steps of the current track's selection in selection order, from the anchor
// to the end, wrapping past the track's last step.
template <typename Visit>
void forEachSelectedStep (Visit visit)
{
    const std::uint8_t track = actvTrk.load (std::memory_order_relaxed);
    const int length = stepsPerBlock * trackProps[track].Blocks;
    if (selectionAnchor >= length || selectionEnd >= length)
        return;
    for (int step = selectionAnchor, visited = 0; visited < length; step = (step + 1) % length, ++visited)
    {
        visit (track, static_cast<std::uint8_t> (step));
        if (step == selectionEnd)
            break;
    }
}
