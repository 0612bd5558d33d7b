// What Play means, from the pads held with it, handed to the engine as a
// plain transport request.

#include "controller/input/PadInput.h"
#include "controller/leds/LedFeedback.h"
#include "engine/Playback.h"
#include "engine/SyncSource.h"

namespace
{
// Stopped: Shift starts every track at its loop start, held steps start the
// current track at the step that became current, the resume pad from where
// the last plain start began; otherwise every track goes on where it
// stopped. The block-follow pad held starts without block follow.
StartRequest startRequestFromPads()
{
    StartRequest request;
    request.track = actvTrk;
    if (editState == ShiftHeld)
        request.from = StartFrom::loopStarts;
    else if (editState == StepsHeld)
    {
        request.from = StartFrom::step;
        request.step = targetStep;
    }
    else if (padDown[resumePad] != 0)
        request.from = StartFrom::lastStart;
    request.followBlocks = padDown[blockFollowPad] == 0;
    return request;
}
} // namespace

void togglePlay()
{
    if (syncSourceTakesPlay())
        return;
    if (playing.load (std::memory_order_relaxed) == 0)
    {
        const StartRequest request = startRequestFromPads();
        // A start elsewhere than where the current track stopped takes its
        // marker away until its first step is shown.
        if (request.from != StartFrom::whereStopped)
            clearPositionMarker (actvTrk);
        startPlayback (request);
        return;
    }

    if (editState == ShiftHeld)
        restartAtBoundary (actvTrk);
    else if (padDown[blockFollowPad] != 0)
        setBlockFollow (1);
    else
        stopPlayback();
}
