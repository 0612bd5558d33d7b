/*
 * Handles the controller's edge pads: the play, shift, loop and mode pads through controlPadEvent,
 * and the top row of track and block pads through topRowPadEvent. Both change shared controller
 * state such as mode, editState, actvTrk, the selection and each track's loop range.
 * updateTopRowMode picks what the top row does from that state: 0 switches track, 1 toggles mute
 * while shift is held, 2 sends events to magnificationPad while steps are held, and 3 ignores the
 * pads while note entry is armed. In Main mode the top row's presses and releases are tracked, so
 * a block pad pressed during a step hold ends the hold once the last top-row pad is released.
 */
#include "controller/input/PadDispatch.h"

#include "controller/profiles/ControllerProfiles.h"
#include "controller/commands/EditCommands.h"
#include "controller/leds/LedFeedback.h"
#include "controller/input/PadInput.h"
#include "controller/properties/PropertyEdit.h"
#include "controller/scales/ScaleMode.h"
#include "controller/input/Snapshots.h"
#include "controller/entry/StepEntry.h"
#include "engine/Playback.h"

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

// Set when a block pad was pressed in Main mode while a step was held: the
// release of the last top-row pad then ends the hold.
int blockPadInHold = 0;

// Checks the inclusive range first..last and gives false when first is above last.
bool anyPadDown (int first, int last)
{
    for (int p = first; p <= last; ++p)
        if (padDown[p] != 0)
            return true;
    return false;
}

void playPadPress()
{
    // Cancels an armed note entry before toggling play; play toggles either way.
    if (entryArmed != 0)
        cancelStepNoteEntry();
    togglePlay();
}

void shiftPadPress()
{
    // From Idle, shift only marks ShiftHeld. In Main mode, with steps held and an anchor (255 is
    // none) whose step is not Skip, it arms note entry instead.
    if (entryArmed != 0)
        cancelStepNoteEntry();
    else if (editState == Idle)
        editState = ShiftHeld;
    else if (mode == MainMode && editState == StepsHeld && selectionAnchor != 255
             && getStepStatus (actvTrk, selectionAnchor) != StepStatus::Skip)
        entryArmed = 1;
}

void setPlayRange (std::uint8_t track, std::uint8_t first, std::uint8_t last)
{
    loopFirst[track].store (first, relaxed);
    loopLast[track].store (last, relaxed);
}

void loopPadPress()
{
    // While shift is held, the loop pad only shows the loop; controlPadEvent clears loopDisplay on
    // release.
    if (editState == ShiftHeld)
    {
        loopDisplay = 1;
        return;
    }

    const std::uint8_t track = actvTrk;
    TrackProp& prop = trackProps[track];
    // A selection becomes the stored and playing loop and is cued from its first step, then the
    // selection and the hold end.
    if (selectionAnchor != 255)
    {
        prop.LoopStart = selectionAnchor;
        prop.LoopEnd = selectionEnd;
        setPlayRange (track, selectionAnchor, selectionEnd);
        prop.LoopOn = 1;
        cueStep (selectionAnchor, track);
        clearSelection();
        editState = Idle;
        stopStepPreview();
    }
    else if (prop.LoopOn != 0)
    {
        prop.LoopOn = 0;
        // Turning the loop off plays the whole track; with stepsPerBlock 16 and Blocks 4 the range
        // is 0..63. LoopStart and LoopEnd stay stored for later.
        setPlayRange (track, 0, static_cast<std::uint8_t> (stepsPerBlock * prop.Blocks - 1));
    }
    else if (prop.LoopStart != 255)
    {
        setPlayRange (track, prop.LoopStart, prop.LoopEnd);
        prop.LoopOn = 1;
        cueStep (prop.LoopStart, track);
        stopStepPreview();
    }
}

void modePadPress()
{
    // Any other mode returns to Main. In Main, the pad held with it picks the mode: funcShiftPad
    // or a step hold gives Command, blockFollowPad gives Scale, and none gives Property.
    if (mode != MainMode)
        setMode (MainMode);
    else if (padDown[funcShiftPad] != 0 || editState == StepsHeld)
    {
        setMode (CommandMode);
        editState = Idle;
        stopStepPreview();
    }
    else if (padDown[blockFollowPad] != 0)
        setMode (ScaleMode);
    else
        setMode (PropertyMode);
}

void switchTrack (std::uint8_t track)
{
    const std::uint8_t old = actvTrk;
    // The marker, preview and key-pad notes are cleared while actvTrk still names the old track.
    clearPositionMarker (old);
    stopStepPreview();
    releaseKeyPadNotes();
    setTemporaryLayout (false);
    actvTrk = track;
    refreshStepPads();
    clearSelection();
    editState = Idle;
}

void trackPadPress (std::uint8_t pad)
{
    const auto track = static_cast<std::uint8_t> (pad - firstTopRowPad);
    // In Snapshot mode only snapshotTrack's pad is accepted; the others flash amber.
    if (mode == SnapshotMode && track != snapshotTrack)
    {
        requestFlash (pad, Amber);
        return;
    }
    if (topRowMode == 1)
        trackProps[track].Mute = trackProps[track].Mute != 0 ? 0 : 1;
    else
        switchTrack (track);

    // Refreshes the Scale or Property view for the track now shown, or for the mute change.
    if (mode == ScaleMode)
        refreshScaleMode();
    else if (mode == PropertyMode)
        changeProperty (0);
}

void blockPadPress (std::uint8_t pad)
{
    const auto block = static_cast<std::uint8_t> (pad - firstBlockPad);
    const std::uint8_t track = actvTrk;
    // Pressing the current block's pad changes nothing here. A block at or past the track's Blocks
    // count flashes amber (Blocks 2, block 3), yet block following still stops.
    if (block != currentBlock[track])
    {
        if (trackProps[track].Blocks > block)
        {
            currentBlock[track] = block;
            stopStepPreview();
            releaseKeyPadNotes();
        }
        else
        {
            requestFlash (pad, Amber);
        }
        blockFollow[track].store (0, relaxed);
    }
    if (mode == PropertyMode)
        changeProperty (0);
}

void topRowPadDownChange (std::uint8_t pad, int event)
{
    if (event == Press)
    {
        // A block pad pressed during a step hold is remembered, so that the hold can end when the
        // top row is released.
        topRowPadDown = 1;
        if (pad >= firstBlockPad && editState == StepsHeld)
            blockPadInHold = 1;
        return;
    }
    // Recomputed over every top-row pad, from firstTopRowPad up to the pad before playPad, because
    // several can be down at once.
    topRowPadDown = anyPadDown (firstTopRowPad, playPad - 1) ? 1 : 0;
    if (topRowPadDown == 0 && blockPadInHold != 0)
    {
        blockPadInHold = 0;
        // The hold ends only if no pad below firstKeyPad is still down.
        if (editState == StepsHeld && ! anyPadDown (0, firstKeyPad - 1))
        {
            editState = Idle;
            stopStepPreview();
        }
    }
}
} // namespace

void cancelStepNoteEntry()
{
    entryArmed = 0;
    noteEntered = 0;
    rangeFlag = 0;
    clearSelection();
    editState = Idle;
    stopStepPreview();
}

void controlPadEvent (std::uint8_t pad, int event)
{
    // On release, shift leaves ShiftHeld and the loop pad hides the loop display; events other
    // than Press and Release are ignored.
    if (event == Release)
    {
        if (pad == shiftPad && editState == ShiftHeld)
            editState = Idle;
        else if (pad == loopPad)
            loopDisplay = 0;
        return;
    }
    if (event != Press)
        return;

    switch (pad)
    {
        case playPad: playPadPress(); break;
        case shiftPad: shiftPadPress(); break;
        case loopPad:
            // In Command mode, while a command is selected, the loop pad is ignored.
            if (! (mode == CommandMode && commandSelected()))
                loopPadPress();
            break;
        case modePad: modePadPress(); break;
        default: break;
    }
}

void topRowPadEvent (std::uint8_t pad, int event)
{
    // Top-row pads are ignored while a step is recording or a command is selected.
    if (recordingStep != 255 || (mode == CommandMode && commandSelected()))
        return;

    if (topRowMode == 2)
    {
        magnificationPad (pad, event);
        return;
    }
    if (topRowMode == 3)
        return;

    // Hold events are left out, so that only presses and releases update topRowPadDown.
    if (mode == MainMode && topRowMode == 0 && event != Hold)
        topRowPadDownChange (pad, event);
    if (event != Press)
        return;
    // Pads below firstBlockPad are track pads, and the rest are block pads.
    if (pad < firstBlockPad)
        trackPadPress (pad);
    else
        blockPadPress (pad);
}

void updateTopRowMode()
{
    if (entryArmed != 0)
        topRowMode = 3;
    else if (editState == StepsHeld)
    {
        // While a top-row pad is still down, topRowMode keeps its old value, so mode 2 starts only
        // after the top row is released.
        if (! anyPadDown (firstTopRowPad, playPad - 1))
            topRowMode = 2;
    }
    else if (editState == ShiftHeld)
        topRowMode = 1;
    else
        topRowMode = 0;
}
