// The per-step layers of the current track and the step pads drawn from them.

#include "controller/profiles/ControllerProfiles.h"
#include "controller/commands/EditCommands.h"
#include "controller/leds/LedFeedback.h"
#include "controller/leds/LedPieces.h"
#include "controller/entry/StepEntry.h"
#include "engine/Playback.h"

namespace
{
// True when any note slot of the step holds a note; this decides the amber note layer.
bool hasNotes (const StepRecord& step)
{
    for (const auto note : step.Note)
        if (note != none)
            return true;
    return false;
}

// Inclusive, wrapping past the end of the track when the end is before the anchor.
bool inRange (int step, int first, int last)
{
    // Example: with first 14 and last 2, every step from 14 up and every step from 2 down is in
    // range. So inRange (1, 14, 2) is true and inRange (5, 14, 2) is false.
    return first <= last ? (step >= first && step <= last) : (step >= first || step <= last);
}

bool selected (int step)
{
    return selectionAnchor != none && selectionEnd != none && inRange (step, selectionAnchor, selectionEnd);
}

// While a paste preview is placed, only the steps the armed clip would cover are green and the
// selection is hidden. Otherwise the selection is green, and in Main mode so is the step being
// recorded into while keys are held.
bool selectionColour (int step)
{
    if (previewAt != none)
        return pastePreview (PasteOp::IsCovered, armedClip, static_cast<std::uint8_t> (step)) != 0;
    if (selected (step))
        return true;
    return mode == MainMode && editState == KeysHeld && step == recordingStep;
}

// While stopped, the position layer shows the loop (green inside, off outside) when loop display
// is on for a looping track. Otherwise it shows a red marker on the step that will play next.
void fillPositionWhileStopped (std::uint8_t track)
{
    const TrackProp& props = trackProps[track];
    const bool showLoop = loopDisplay != 0 && props.LoopOn != 0;
    const int marked = nextStep[track].load (std::memory_order_relaxed);
    for (int s = 0; s < numSteps; ++s)
    {
        int colour = Off;
        if (showLoop)
            colour = inRange (s, props.LoopStart, props.LoopEnd) ? Green : Off;
        else if (s == marked)
            colour = Red;
        positionLayer[s] = colour;
    }
}
} // namespace

// Only the steps of the shown block are refilled in the note and selection layers. The position
// layer is rewritten here only while stopped.
void fillStepLayers()
{
    const std::uint8_t track = actvTrk;
    const int first = firstStepOfBlock();
    for (int s = first; s < first + stepsPerBlock; ++s)
    {
        noteLayer[s] = hasNotes (steps[track][s]) ? Amber : Off;
        selectionLayer[s] = selectionColour (s) ? Green : Off;
    }

    if (playing.load (std::memory_order_relaxed) == 0)
        fillPositionWhileStopped (track);

    // The Main-mode highlight is cleared each time and set again only on the target step while
    // steps are held.
    if (mode == MainMode)
    {
        for (auto& highlight : stepHighlight[MainMode])
            highlight = Off;
        if (editState == StepsHeld && targetStep < numSteps)
            stepHighlight[MainMode][targetStep] = Green;
    }
}

// The layers combine in rising priority: note amber, then selection green, then the position
// colour. The position colour shows only while playing or with Shift held. k is the pad within the
// block and s is the step within the track: with first 16, step 19 lands on pad 3.
void drawStepPads()
{
    const int modeNow = mode;
    const std::uint8_t track = actvTrk;
    const int first = firstStepOfBlock();
    const bool showPosition = playing.load (std::memory_order_relaxed) != 0 || editState == ShiftHeld;
    for (int k = 0; k < stepsPerBlock; ++k)
    {
        const int s = first + k;
        int colour = noteLayer[s];
        // A held step in Main mode that is not skipped keeps its note colour instead of the
        // selection green.
        const bool blinkingHeldStep = modeNow == MainMode && stepHighlight[MainMode][s] != Off
                                      && getStepStatus (track, static_cast<std::uint8_t> (s)) != StepStatus::Skip;
        if (selectionLayer[s] != Off && ! blinkingHeldStep)
            colour = selectionLayer[s];
        if (showPosition && positionLayer[s] != Off)
            colour = positionLayer[s];
        modeFrame[modeNow][k] = colour;
    }
}

// positionLayer belongs to the active track, so a clear asked for any other track is ignored.
void clearPositionMarker (std::uint8_t track)
{
    if (track != actvTrk.load (std::memory_order_relaxed))
        return;
    for (auto& position : positionLayer)
        position = Off;
}
