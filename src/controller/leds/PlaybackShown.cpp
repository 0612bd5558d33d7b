// The pads that follow playback, drawn from what the tick reported.

#include "controller/entry/StepEntry.h"
#include "controller/leds/LedFeedback.h"
#include "engine/Host.h"
#include "engine/PlayReport.h"

namespace
{
struct Seen
{
    std::uint32_t stepTick = 0;
    std::uint32_t followTick = 0;
    std::uint32_t markerOffTick = 0;
};
Seen seen[numTracks];

constexpr auto acquire = std::memory_order_acquire;
} // namespace

void forgetReportedPlayback()
{
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        const auto& reported = playReport.tracks[t];
        seen[t] = { reported.stepTick.load (acquire), reported.followTick.load (acquire),
                    reported.markerOffTick.load (acquire) };
    }
}

void showReportedPlayback()
{
    const std::uint8_t track = actvTrk;
    const Seen before = seen[track < numTracks ? track : 0];
    forgetReportedPlayback();
    if (track >= numTracks)
        return;

    const Seen now = seen[track];
    const auto& reported = playReport.tracks[track];
    if (now.followTick != before.followTick)
    {
        // The block the notes and the preview were started in has gone.
        stopStepPreview();
        releaseKeyPadNotes();
        refreshStepPads();
        refreshTrackAndBlockPads();
    }
    const bool stepped = now.stepTick != before.stepTick;
    if (stepped)
        playbackStepShown (reported.step.load (std::memory_order_relaxed));
    // A marker taken away in the tick that began a step was taken away
    // before the step was shown.
    if (now.markerOffTick != before.markerOffTick && (! stepped || now.markerOffTick > now.stepTick))
        clearPositionMarker (track);
    if (! stepped)
        return;

    // The frame of a step goes out with the step's notes (or at once, when
    // it is late), unpaced, as a frame of the tick.
    setScheduledTickTime (reported.stepTime.load (std::memory_order_relaxed));
    sendFrame (0);
    setScheduledTickTime (-1.0);
}
