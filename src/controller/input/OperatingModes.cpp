/*
 * Switches the controller between its five operating modes. setMode ignores a value that is
 * unchanged or outside MainMode..SnapshotMode. It stores the new mode, then runs the old mode's
 * exit work, then the new mode's entry work: an undo copy for Command mode, or the start of
 * property editing for Property mode. Leaving Main mode lets go of held key pads and clears
 * step-entry state. Leaving Scale mode lets go of held step pads.
 */
#include "controller/commands/EditCommands.h"
#include "controller/input/FunctionPads.h"
#include "controller/input/PadDispatch.h"
#include "controller/input/PadInput.h"
#include "controller/properties/PropertyEdit.h"
#include "controller/scales/ScaleMode.h"
#include "controller/input/Snapshots.h"
#include "controller/entry/StepEntry.h"
#include "engine/Playback.h"

namespace
{
void leaveMainMode (int newMode)
{
    // Walks only the key pads 32..63. Each held one goes through the same bookkeeping and handlers
    // as a real release, so the pad's notes and key-area state end with the mode.
    for (std::uint8_t pad = firstKeyPad; pad < firstTopRowPad; ++pad)
    {
        if (padDown[pad] == 0)
            continue;
        recordRelease (pad);
        keyEntry (pad, 255, Release);
        keyAreaEvent (pad, Release);
    }
    stopStepPreview();
    releaseLitFunctionPads();
    resetStepRecordState();
    cancelPastePreview();
    releaseTrackNotes (actvTrk);
    releaseKeyPadNotes();
    setTemporaryLayout (false);
    // Going to Command mode keeps the selection and the edit state, except KeysHeld. The steps
    // chosen in Main mode therefore stay selected there. Every other mode starts from Idle with no
    // selection.
    if (newMode != CommandMode)
    {
        clearSelection();
        editState = Idle;
    }
    if (editState == KeysHeld)
        editState = Idle;
    entryArmed = 0;
}

void leaveScaleMode()
{
    for (std::uint8_t pad = 0; pad < firstKeyPad; ++pad)
    {
        if (padDown[pad] == 0)
            continue;
        recordRelease (pad);
        scaleStepEvent (pad, Release);
    }
    endScaleEditing();
}
} // namespace

void setMode (int newMode)
{
    if (newMode == mode || newMode < MainMode || newMode > SnapshotMode)
        return;

    const int oldMode = mode;
    // mode is updated before the exit work runs, so any handler reached from leaveMainMode or
    // leaveScaleMode that reads mode already sees the new one.
    mode = newMode;

    switch (oldMode)
    {
        case MainMode: leaveMainMode (newMode); break;
        case CommandMode: deselectCommand(); break;
        case ScaleMode: leaveScaleMode(); break;
        case PropertyMode: endPropertyEditing(); break;
        case SnapshotMode: storeKeptSnapshots(); break;
        default: break;
    }

    if (newMode == CommandMode)
        takeUndoCopy();
    else if (newMode == PropertyMode)
        startPropertyEditing();
}
