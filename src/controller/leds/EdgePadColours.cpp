// The buttons around the grid: control pads, function pads, track and block
// pads; and the snapshot pads of Snapshot mode.

#include "controller/profiles/ControllerProfiles.h"
#include "controller/commands/EditCommands.h"
#include "controller/input/FunctionPads.h"
#include "engine/SongSwitch.h"
#include "controller/leds/LedFeedback.h"
#include "controller/leds/LedPieces.h"
#include "controller/properties/PropertyEdit.h"
#include "engine/Scales.h"
#include "controller/input/Snapshots.h"
#include "controller/entry/StepEntry.h"
#include "engine/Playback.h"

namespace
{
// The top-row pads 64-71; block pads start at firstBlockPad 68.
constexpr int topRowPads = 8;

// Magnification display on the top row: the numerator pads from the left,
// the denominator as pads lit from the right end.
constexpr std::uint8_t firstDenominatorPad[5] { 72, 72, 70, 69, 68 };

// True when any heldNote entry is nonzero; Shift held with a note then shows green.
bool anyHeldNote()
{
    for (const int held : heldNote)
        if (held != 0)
            return true;
    return false;
}

bool playbackRuns() { return playing.load (std::memory_order_relaxed) != 0; }

// The step-time magnification of the selected steps that are not skipped,
// when they all share the anchor's; magMixed tells when they do not.
void drawMagnification (LedCell* topRow)
{
    const std::uint8_t track = actvTrk;
    // Without both selection ends, nothing is drawn and magMixed keeps its previous value.
    if (selectionAnchor == none || selectionEnd == none)
        return;
    const StepRecord& anchor = steps[track][selectionAnchor];
    const int used = trackProps[track].Blocks * stepsPerBlock;
    magMixed = 0;
    int s = selectionAnchor;
    // Walks from the anchor to selectionEnd, wrapping past the last used step, and n limits the
    // walk to one lap. With 32 used steps, anchor 30 and end 1, it visits 30, 31, 0, 1. An anchor
    // beyond the used steps walks nothing.
    for (int n = 0; n < used && s < used; ++n)
    {
        const StepRecord& step = steps[track][s];
        if (getStepStatus (track, static_cast<std::uint8_t> (s)) != StepStatus::Skip
            && (step.StepTimeMagNum != anchor.StepTimeMagNum || step.StepTimeMagDen != anchor.StepTimeMagDen))
            magMixed = 1;
        if (s == selectionEnd)
            break;
        s = (s + 1) % used;
    }
    if (magMixed != 0)
        return;

    // Numerator n lights pads 64..64+n-1 green, at most eight. Denominator d lights amber from
    // firstDenominatorPad[d] up to 71; d 2 lights 70 and 71, while d 0 and 1 start at 72 and light
    // nothing. A denominator of 5 or more draws no amber.
    for (int k = 0; k < anchor.StepTimeMagNum && k < topRowPads; ++k)
        topRow[firstTopRowPad + k] = Green;
    if (anchor.StepTimeMagDen < std::size (firstDenominatorPad))
        for (int pad = firstDenominatorPad[anchor.StepTimeMagDen]; pad < firstTopRowPad + topRowPads; ++pad)
            topRow[pad] = Amber;
}

std::uint8_t playPosition (std::uint8_t track)
{
    // The sounding step while playing, otherwise the track's nextStep.
    return playbackRuns() ? playStep[track].load (std::memory_order_relaxed) : nextStep[track].load (std::memory_order_relaxed);
}
} // namespace

void drawPlayPad()
{
    LedCell* frame = modeFrame[mode];
    LedCell* alternative = altFrame[mode];
    const bool runs = playbackRuns();
    const bool skipped = allSkipped[actvTrk.load (std::memory_order_relaxed)].load (std::memory_order_relaxed) != 0;
    // While running, Play is red in the main frame, or only in the alternative frame when every
    // step of the current track is skipped.
    frame[playPad] = runs && ! skipped ? Red : Off;
    alternative[playPad] = runs && skipped ? Red : Off;
}

void drawControlPads()
{
    const int modeNow = mode;
    LedCell* frame = modeFrame[modeNow];
    drawPlayPad();

    int shift = Off;
    // Shift held is red in ShiftHeld, green with a held note, and off otherwise. Armed step entry
    // in Main mode makes it green even when it is not held.
    if (padDown[shiftPad] != 0)
        shift = editState == ShiftHeld ? Red : anyHeldNote() ? Green : Off;
    if (modeNow == MainMode && entryArmed != 0)
        shift = Green;
    frame[shiftPad] = shift;

    const bool loopOn = trackProps[actvTrk].LoopOn != 0;
    // Loop pad: off when looping is off, green while the loop range is shown, amber otherwise.
    frame[loopPad] = ! loopOn ? Off : loopDisplay != 0 ? Green : Amber;
    frame[modePad] = modeNow == MainMode ? Off : Amber;
}

void drawFunctionPads()
{
    const int modeNow = mode;
    LedCell* frame = modeFrame[modeNow];
    for (int i = 0; i < numFuncPads; ++i)
        frame[firstFuncPad + i] = Off;

    // Command mode shows only the paste filter, at pasteFilterIndex modulo four. Modes other than
    // Main and Snapshot leave the rest dark.
    if (modeNow == CommandMode && pasteFilterOn != 0)
        frame[firstFuncPad + pasteFilterIndex % numFuncPads] = Green;
    if (modeNow != MainMode && modeNow != SnapshotMode)
        return;

    if (modeNow == SnapshotMode && snapshotFuncPad < numFuncPads)
        frame[firstFuncPad + snapshotFuncPad] = Green;
    const int direction = fitToScaleDir.load (std::memory_order_relaxed);
    if (fitUpFuncPad < numFuncPads && direction > 0)
        frame[firstFuncPad + fitUpFuncPad] = Amber;
    if (fitDownFuncPad < numFuncPads && direction < 0)
        frame[firstFuncPad + fitDownFuncPad] = Amber;
    // A lit function pad turns green only where no snapshot or fit-to-scale colour was set above.
    for (int i = 0; i < numFuncPads; ++i)
        if (funcPadLit[i] != 0 && frame[firstFuncPad + i] == Off)
            frame[firstFuncPad + i] = Green;
    // The pad that queued a song switch blinks until the switch.
    LedCell* alternative = altFrame[modeNow];
    for (int i = 0; i < numFuncPads; ++i)
        alternative[firstFuncPad + i] = i == songSwitchFuncPad && songSwitchQueued() ? Green : Off;
}

void drawTopRowPads()
{
    LedCell* topRow = extraLayer[mode];
    const std::uint8_t track = actvTrk;
    for (int k = 0; k < topRowPads; ++k)
        topRow[firstTopRowPad + k] = Off;

    // Mode 0 marks the current track and block amber. Mode 1 lights each unmuted track green, plus
    // the current block. Mode 2 shows the magnification.
    switch (topRowMode)
    {
        case 0:
            topRow[firstTopRowPad + track] = Amber;
            topRow[firstBlockPad + currentBlock[track]] = Amber;
            break;
        case 1:
            for (std::uint8_t t = 0; t < numTracks; ++t)
                topRow[firstTopRowPad + t] = trackProps[t].Mute != 0 ? Off : Green;
            topRow[firstBlockPad + currentBlock[track]] = Amber;
            break;
        case 2:
            drawMagnification (topRow);
            break;
        default:
            break;
    }
}

void copyTopRowAndPlayBlock()
{
    const int modeNow = mode;
    LedCell* frame = modeFrame[modeNow];
    LedCell* alternative = altFrame[modeNow];
    const bool apcMini = controllerType.load (std::memory_order_relaxed) == ApcMini;
    for (int k = 0; k < topRowPads; ++k)
        frame[firstTopRowPad + k] = extraLayer[modeNow][firstTopRowPad + k].load();
    // On the APC mini the playing block goes into the alternative frame, so its block pads there
    // are cleared first.
    if (apcMini)
        for (int b = 0; b < maxBlocks; ++b)
            alternative[firstBlockPad + b] = Off;

    // The playing block is marked only while playing or with Shift held, never when it is the
    // current block, and only within maxBlocks.
    if (! playbackRuns() && editState != ShiftHeld)
        return;
    const std::uint8_t track = actvTrk;
    const int playingBlock = playPosition (track) / stepsPerBlock;
    if (playingBlock == currentBlock[track] || playingBlock >= maxBlocks)
        return;
    (apcMini ? alternative : frame)[firstBlockPad + playingBlock] = Red;
}

void drawSnapshotPads()
{
    LedCell* frame = modeFrame[SnapshotMode];
    LedCell* alternative = altFrame[SnapshotMode];
    for (int pad = firstKeyPad; pad < firstTopRowPad; ++pad)
    {
        frame[pad] = Off;
        alternative[pad] = Off;
    }

    // The selected slot shows red and kept slots amber. An unkept slot 0 has amber in the
    // alternative frame only.
    if (snapshotSelected < maxSnapshots)
        frame[firstSnapshotSlotPad + snapshotSelected] = Red;
    if (snapshotKeep[0] != 0)
        frame[firstSnapshotKeepPad] = Amber;
    else
        alternative[firstSnapshotKeepPad] = Amber;
    for (int slot = 1; slot < snapshotCount && slot < maxSnapshots; ++slot)
        if (snapshotKeep[slot] != 0)
            frame[firstSnapshotKeepPad + slot] = Amber;
    // Pads 32-39 are lit red in the main frame.
    for (int pad = firstKeyPad; pad < firstSnapshotSlotPad; ++pad)
        frame[pad] = Red;
}
