#include "controller/entry/StepEntry.h"

#include "controller/profiles/ControllerProfiles.h"
#include "controller/commands/EditCommands.h"
#include "controller/input/FunctionPads.h"
#include "controller/leds/LedFeedback.h"
#include "controller/input/PadInput.h"
#include "controller/commands/SelectionWalk.h"
#include "controller/entry/StepNotes.h"
#include "engine/Playback.h"

int oneNotePerStep = 0;
std::uint8_t recordingStep = none;
int entryArmed = 0;
int chordEntry = 1;
int noteEntered = 0;
std::uint8_t rangeFlag = 0;
std::uint8_t lastProceedStep = none;

namespace
{
bool pasteIsArmed() { return pastePreview (PasteOp::IsArmed, 0, 0) != 0; }

// A step pad other than `pad` (255: any step pad) is down.
bool otherStepPadDown (std::uint8_t pad)
{
    for (std::uint8_t p = 0; p < stepsPerBlock; ++p)
        if (p != pad && padDown[p] != 0)
            return true;
    return false;
}

// The held step was made held by an alternative step pad.
bool heldByAltPad = false;

// A step pad, or the alternative step pad that made the step held, is down.
bool stepHoldingPadDown()
{
    if (otherStepPadDown (none))
        return true;
    if (! heldByAltPad)
        return false;
    for (int i = 0; i < numFuncPads; ++i)
        if ((funcPadAction[i] == actionAltStepProceed || funcPadAction[i] == actionAltStepStay) && padDown[firstFuncPad + i] != 0)
            return true;
    return false;
}

bool blockPadDown()
{
    for (int p = firstBlockPad; p < firstBlockPad + maxBlocks; ++p)
        if (padDown[p] != 0)
            return true;
    return false;
}

// A step pad (or an alternative step pad) makes step s the held step.
void holdStep (std::uint8_t s, bool byAltPad)
{
    heldByAltPad = byAltPad;
    editState = StepsHeld;
    // A hold ended otherwise than by its release (Shift, Play, pad 39) may
    // have left the flags of the previous one.
    noteEntered = 0;
    rangeFlag = 0;
    targetStep = s;
    decideChordEntry();
    selectionAnchor = s;
    selectionEnd = s;
    startStepPreview (s);
    if (mode != SnapshotMode)
        restartBlink();
}

// The held step is let go: a single step or a step that received a note is
// deselected, a range made with two pads stays selected.
void letGoOfHeldStep()
{
    editState = Idle;
    stopStepPreview();
    if (selectionAnchor == selectionEnd || noteEntered != 0)
    {
        clearSelection();
        noteEntered = 0;
    }
}

// A second step pad while a step is held.
void extendSelection (std::uint8_t s)
{
    if (entryArmed != 0)
    {
        cancelStepNoteEntry();
        return;
    }
    if (s == selectionAnchor)
        s = selectionEnd;
    if (s == selectionEnd)
    {
        selectionEnd = selectionAnchor;
        return;
    }
    selectionEnd = s;
    if (selectionEnd != selectionAnchor)
        rangeFlag = 2;
}

// A step pad pressed while keys sound: the sounding notes become the step's
// chord and stop sounding; the step then previews them.
void recordChord (std::uint8_t s)
{
    const std::uint8_t track = actvTrk;
    if (getStepStatus (track, s) == StepStatus::Skip)
    {
        stepFlash[s] = Green;
        return;
    }
    if (recordingStep != none)
        return;

    StepRecord& record = steps[track][s];
    for (int note = 0; note < 128; ++note)
        if (heldNote[note] != 0 && ! holdsNote (record, static_cast<std::uint8_t> (note)))
            addNote (record, static_cast<std::uint8_t> (note));
    sortNotes (record);
    record.MuteTie = muteTieNone;
    record.Skip = 0;
    recordingStep = s;
    targetStep = s;
    releaseKeyPadNotes();
    startStepPreview (s);
}

void pressStepPad (std::uint8_t s)
{
    switch (editState)
    {
        case Idle:
            if (pasteIsArmed())
            {
                pastePreview (PasteOp::Undo, 0, 0);
                pastePreview (PasteOp::PreviewAt, 0, s);
                return;
            }
            holdStep (s, false);
            if (getStepStatus (actvTrk, s) == StepStatus::Skip)
                stepFlash[s] = Amber;
            return;
        case StepsHeld:
            extendSelection (s);
            return;
        case ShiftHeld:
            if (getStepStatus (actvTrk, s) == StepStatus::Skip)
                stepFlash[s] = Red;
            else
                cueStep (s, actvTrk);
            return;
        case KeysHeld:
            recordChord (s);
            return;
        default:
            return;
    }
}

void releaseStepPad (std::uint8_t pad, std::uint8_t s)
{
    if (editState == StepsHeld)
    {
        if (entryArmed != 0)
        {
            stopPreviewOfUnheldStep();
            return;
        }
        if (otherStepPadDown (pad))
        {
            if (rangeFlag == 2)
                rangeFlag = 3;
            return;
        }
        if (topRowPadDown != 0 && blockPadDown())
        {
            stopStepPreview();
            return;
        }
        letGoOfHeldStep();
        rangeFlag = 0;
    }
    else if (editState == KeysHeld && s == recordingStep)
    {
        editState = Idle;
        recordingStep = none;
        stopStepPreview();
    }
    else if (editState == Idle && pasteIsArmed())
    {
        pastePreview (PasteOp::Undo, 0, 0);
    }
}

// Ties every step of the selection after t that is not skipped, so that the
// note entered into t is held over the whole range.
void tieRestOfSelection (std::uint8_t track, std::uint8_t t)
{
    const int n = selectionSize();
    bool after = false;
    for (int i = 0; i < n; ++i)
    {
        const std::uint8_t s = selectionStep (i);
        if (after && getStepStatus (track, s) != StepStatus::Skip)
        {
            steps[track][s].MuteTie = muteTieTie;
            steps[track][s].Skip = 0;
        }
        after = after || s == t;
    }
}

// The step "(Proceed)" moves on to: the next step of the play range.
std::uint8_t proceedFrom (std::uint8_t t)
{
    const std::uint8_t track = actvTrk;
    const std::uint8_t first = loopFirst[track].load (std::memory_order_relaxed);
    const std::uint8_t last = loopLast[track].load (std::memory_order_relaxed);
    if (first <= last)
        return t < last ? static_cast<std::uint8_t> (t + 1) : first;
    // A loop that wraps past the end of the track.
    if (t == last)
        return first;
    return static_cast<std::uint8_t> ((t + 1) % usedSteps (track));
}
} // namespace

void stopPreviewOfUnheldStep()
{
    if (editState == StepsHeld && ! stepHoldingPadDown())
        stopStepPreview();
}

void leaveKeysHeld()
{
    editState = Idle;
    recordingStep = none;
    stopStepPreview();
}

void decideChordEntry()
{
    const int notes = targetStep < numSteps ? noteCount (steps[actvTrk][targetStep]) : 0;
    chordEntry = (notes >= 2 || oneNotePerStep == 0) ? 1 : 0;
}

void stepPadEvent (std::uint8_t pad, int event)
{
    if (pad >= stepsPerBlock)
        return;
    const auto s = static_cast<std::uint8_t> (stepsPerBlock * currentBlock[actvTrk] + pad);
    if (event == Press)
        pressStepPad (s);
    else if (event == Release)
        releaseStepPad (pad, s);
}

void enterNoteIntoHeldStep (std::uint8_t note, std::uint8_t pad)
{
    if (note > 127)
        return;
    stopStepPreview();
    const std::uint8_t track = actvTrk;
    const std::uint8_t t = targetStep;
    if (t >= usedSteps (track))
        return;

    StepRecord& record = steps[track][t];
    const StepStatus status = getStepStatus (track, t);
    if (holdsNote (record, note))
    {
        if (status == StepStatus::On)
        {
            removeNote (record, note);
            startStepPreview (t);
        }
        else if (status == StepStatus::Skip)
        {
            requestFlash (pad, Amber);
        }
        else
        {
            record.MuteTie = muteTieNone;
            record.Skip = 0;
        }
        return;
    }
    if (status == StepStatus::Skip)
    {
        requestFlash (pad, Amber);
        return;
    }

    if (entryArmed != 0 || chordEntry != 0)
        addNote (record, note);
    else
        replaceLowestNote (record, note);
    sortNotes (record);
    record.MuteTie = muteTieNone;
    record.Skip = 0;
    tieRestOfSelection (track, t);
    noteEntered = 1;
    startStepPreview (t);
}

bool altStepPad (bool proceed, int event)
{
    if (event == Press)
    {
        if (editState == Idle)
        {
            if (proceed && targetStep == lastProceedStep)
                targetStep = proceedFrom (targetStep);
            holdStep (targetStep, true);
            return true;
        }
        if (editState == StepsHeld)
        {
            if (entryArmed != 0)
                cancelStepNoteEntry();
            return true;
        }
        return false;
    }
    if (event == Release && editState == StepsHeld && entryArmed != 0)
    {
        stopPreviewOfUnheldStep();
        heldByAltPad = false;
        return false;
    }
    if (event == Release && editState == StepsHeld)
    {
        letGoOfHeldStep();
        if (proceed)
            lastProceedStep = targetStep;
        return true;
    }
    return false;
}

void resetStepRecordState()
{
    recordingStep = none;
    noteEntered = 0;
    rangeFlag = 0;
    octaveUpActive = 0;
    octaveDownActive = 0;
    deselectFlag = 0;
    lastKey = none;
}
