#include "controller/entry/StepEntry.h"

#include "engine/Scales.h"
#include "engine/OutputRouting.h"
#include "engine/Playback.h"

namespace
{
// The notes the preview started and where they went: each note-off goes to
// the pitch, channel and destination of its note-on, even when the step's
// notes, the fit to the scale or the track's channel or routing changed
// while it sounded.
struct SoundingPreview
{
    NoteTarget target;
    std::uint8_t note[notesPerStep] { none, none, none, none, none, none };
};

SoundingPreview sounding;

void stopSoundingPreview()
{
    for (auto& note : sounding.note)
    {
        if (note != none)
            stopNoteAt (sounding.target, note);
        note = none;
    }
    previewStep = none;
}

bool previewAllowed (std::uint8_t track, std::uint8_t step)
{
    if (step >= usedSteps (track) || getStepStatus (track, step) != StepStatus::On)
        return false;
    return playing.load (std::memory_order_relaxed) == 0 || stepPreviewOnPlayback != 0;
}
} // namespace

std::uint8_t startStepPreview (std::uint8_t step)
{
    const std::uint8_t before = previewStep;
    stopSoundingPreview();

    const std::uint8_t track = actvTrk;
    if (! previewAllowed (track, step))
        return before;

    previewStep = step;
    sounding.target = targetOfTrack (track);
    const StepRecord& record = steps[track][step];
    for (int j = 0; j < notesPerStep; ++j)
    {
        const std::uint8_t note = fitToScale (record.Note[j]);
        if (note == none)
            continue;
        startNote (note, record.Velocity, track);
        sounding.note[j] = note;
    }
    return before;
}

void stopStepPreview() { startStepPreview (none); }
