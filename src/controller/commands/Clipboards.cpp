/*
 * Runs the clipboard function pads and the paste preview through one dispatcher, pastePreview,
 * which is keyed by PasteOp. A press with a selection copies it, clears it and remembers it. A
 * double tap of that pad then restores the remembered selection and runs cutSelection on it before
 * arming. Arm must come before PreviewAt. PreviewAt backs up the current track and writes the
 * armed clipboard into it through the paste filter. Undo copies the backup back, and Reset clears
 * arming and the preview position.
 */
#include "controller/commands/EditCommands.h"

#include "controller/input/PadInput.h"
#include "controller/commands/SelectionWalk.h"
#include "controller/entry/StepEntry.h"
#include "engine/SongSwitch.h"

#include <algorithm>

std::uint8_t armedClip = none;
std::uint8_t previewAt = none;
int pasteArmed = 0;
std::uint8_t activeClipPad = none;

namespace
{
constexpr std::uint32_t doubleTapMilliseconds = 500;
constexpr std::uint8_t clipboardActionOffset = 1; // function-pad actions 1-4 are clipboards 1-4

std::uint8_t savedAnchor = none;
std::uint8_t savedEnd = none;
int clipCopied = 0;

// The steps of the track as they were before the paste preview, which track
// and how many steps.
StepRecord previewBackup[numSteps];
std::uint8_t previewTrack = none;
int previewLength = 0;
// Drawn while a song the tick switched to waited for the message thread:
// into the new song's tables, not those of the song that played.
bool previewInSwitchedSong = false;

// This press of the clipboard's function pad follows its previous press
// by less than 500 ms.
bool doubleTapped (std::uint8_t clip)
{
    for (int i = 0; i < numFuncPads; ++i)
    {
        // Only the first function pad carrying this clipboard's action is checked; with none,
        // there is no double tap.
        if (funcPadAction[i] != clip + clipboardActionOffset)
            continue;
        const int pad = firstFuncPad + i;
        // Times are compared in their low 16 bits: previous 0xFFF0 and now 0x10010 give 0x20, that
        // is 32 ms, a double tap.
        return ((pressTime[pad] - previousPressTime[pad]) & 0xFFFFu) < doubleTapMilliseconds;
    }
    return false;
}

int copyKeepingSelection (std::uint8_t clip)
{
    const int result = copySelection (clip, true);
    savedAnchor = selectionAnchor;
    savedEnd = selectionEnd;
    // The selection is cleared but kept in savedAnchor and savedEnd, so a following double tap can
    // bring it back for moveCopiedSteps.
    clearSelection();
    clipCopied = 1;
    stopStepPreview();
    return result;
}

int moveCopiedSteps()
{
    selectionAnchor = savedAnchor;
    selectionEnd = savedEnd;
    return cutSelection (0, false);
}

int arm (std::uint8_t clip)
{
    // An out-of-range or empty clipboard, or a paste already armed, clears the arming. A second
    // Arm therefore disarms.
    if (clip >= numClipboards || clipCount[clip] == 0 || pasteArmed != 0)
    {
        armedClip = none;
        pasteArmed = 0;
        return 0;
    }
    armedClip = clip;
    pasteArmed = 1;
    return 1;
}

int previewPasteAt (std::uint8_t step)
{
    const int length = trackLength();
    if (pasteArmed == 0 || armedClip >= numClipboards || step >= length)
        return 0;
    stopStepPreview();
    // Remembers whether a song switch is waiting, so cancelPastePreviewAfterSwitch restores into
    // the tables the preview was drawn in.
    previewInSwitchedSong = songSwitchWaiting();
    previewTrack = actvTrk;
    previewLength = length;
    // Only the track's first length steps are backed up, and Undo copies exactly these back.
    std::copy (steps[previewTrack], steps[previewTrack] + length, previewBackup);
    previewAt = step;
    const std::uint16_t filter = pasteFilterInForce();
    for (int k = 0; k < clipCount[armedClip]; ++k)
        pasteThroughFilter (steps[previewTrack][(step + k) % length], clipboard[armedClip][k], filter);
    return 1;
}

int covered (std::uint8_t step)
{
    const int length = trackLength();
    if (previewAt == none || armedClip >= numClipboards || length == 0)
        return 0;
    // Forward distance with wrap: length 16, previewAt 14 and step 1 give (-13 + 16) % 16 = 3, so
    // step 1 is covered when the clipboard holds more than 3 entries.
    const int distance = ((step - previewAt) % length + length) % length;
    return distance < clipCount[armedClip] ? 1 : 0;
}

// Puts the steps under the preview back into `tracks`, the tables it was drawn in.
int undoPreviewIn (StepRecord (*tracks)[numSteps])
{
    if (previewAt == none)
        return 0;
    if (previewTrack < numTracks)
        std::copy (previewBackup, previewBackup + previewLength, tracks[previewTrack]);
    previewAt = none;
    return 1;
}
} // namespace

int pastePreview (PasteOp op, std::uint8_t clip, std::uint8_t step)
{
    switch (op)
    {
        case PasteOp::Reset:
            armedClip = none;
            previewAt = none;
            pasteArmed = 0;
            return 0;
        case PasteOp::Copy: return copyKeepingSelection (clip);
        case PasteOp::Move: return moveCopiedSteps();
        case PasteOp::Arm: return arm (clip);
        case PasteOp::IsArmed: return pasteArmed;
        case PasteOp::PreviewAt: return previewPasteAt (step);
        case PasteOp::IsCovered: return covered (step);
        // Undo restores into the current steps tables; after a song switch
        // cancelPastePreviewAfterSwitch picks the tables instead.
        case PasteOp::Undo: return undoPreviewIn (steps);
    }
    return 0;
}

void cancelPastePreview()
{
    // Undo must run before Reset, because Reset clears previewAt, which Undo needs.
    pastePreview (PasteOp::Undo, 0, 0);
    pastePreview (PasteOp::Reset, 0, 0);
}

void cancelPastePreviewAfterSwitch (SequenceTables& played)
{
    undoPreviewIn (previewInSwitchedSong ? steps : played.steps);
    pastePreview (PasteOp::Reset, 0, 0);
}

bool clipboardPad (std::uint8_t clip, int event)
{
    if (clip >= numClipboards)
        return false;
    // A release counts only for the pad that started the action; it disarms and drops the preview
    // position.
    if (event == Release)
    {
        if (clip != activeClipPad)
            return false;
        pastePreview (PasteOp::Reset, 0, 0);
        activeClipPad = none;
        return true;
    }
    // While one clipboard pad is down, presses of the others are ignored.
    if (event != Press || (activeClipPad != none && activeClipPad != clip))
        return false;

    activeClipPad = clip;
    if (selectionSize() > 0)
        return pastePreview (PasteOp::Copy, clip, 0) != 0;
    // The move runs only when the previous press copied and this press is a double tap. clipCopied
    // is cleared either way, so a third tap only arms.
    if (clipCopied != 0 && doubleTapped (clip))
        pastePreview (PasteOp::Move, clip, 0);
    clipCopied = 0;
    return pastePreview (PasteOp::Arm, clip, 0) != 0;
}
