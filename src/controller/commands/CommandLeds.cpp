/*
 * Paints the Command-mode frame taken from modeFrame in three passes: the command panel on pads
 * 40-63, the step area, then the undo row. A later pass overwrites any pad an earlier one set.
 */
#include "controller/commands/EditCommands.h"

#include "controller/profiles/ControllerProfiles.h"
#include "controller/leds/LedFeedback.h"
#include "controller/leds/LedPieces.h"
#include "controller/commands/SelectionWalk.h"

namespace
{
constexpr int glyphPads = 40;

void drawCommandPanel (LedCell* frame, bool selection)
{
    for (std::uint8_t pad = 40; pad < 64; ++pad)
        frame[pad] = commandName (pad) != nullptr ? Green : Off;
    if (selectedCommand != none)
        frame[selectedCommand] = Amber;

    // The up and down pads go Green only for a chosen up/down command with a selection. They turn
    // Amber while the step they applied is in force, until their release clears it.
    if (upDownCommand (selectedCommand) && selection)
        frame[upPad] = frame[downPad] = Green;
    if (upApplied != 0)
        frame[upPad] = Amber;
    if (downApplied != 0)
        frame[downPad] = Amber;

    // The execute pad is Amber after a run until its release. It is Green when there is a
    // selection, no quick action and a chosen command that can run; otherwise it is Off.
    if (executedFlag != 0)
        frame[executePad] = Amber;
    else if (selection && quickAction == 0 && executableCommand (selectedCommand))
        frame[executePad] = Green;
    else
        frame[executePad] = Off;
}

void drawNotesAndPosition (LedCell* frame)
{
    const int first = firstStepOfBlock();
    for (int pad = 0; pad < stepsPerBlock; ++pad)
    {
        const int position = positionLayer[first + pad];
        // The play-position colour wins over the note colour.
        frame[pad] = position != Off ? position : noteLayer[first + pad].load();
    }
}

void drawPicture (LedCell* frame, const int* picture)
{
    for (int pad = 0; pad < glyphPads; ++pad)
        frame[pad] = picture[pad];
}

// Pads 0-39 while a command is chosen; with none chosen they keep the step
// pads drawn before.
void drawStepArea (LedCell* frame, bool selection)
{
    if (selectedCommand == none)
        return;
    // After a rotation the step pads show the rotated notes and the position. With a selection,
    // circle transpose shows the ring. Transpose or octave with a nonzero total shows the number;
    // otherwise the command's letters appear in Red.
    if (selectedCommand == rotationPad && rotationApplied != 0)
    {
        drawNotesAndPosition (frame);
        return;
    }
    if (selectedCommand == circlePad && selection)
    {
        drawTransposeRing (frame, circleApplied);
        return;
    }
    int picture[numPads] {};
    if ((selectedCommand == transposePad || selectedCommand == octavePad) && transposeTotal != 0)
        drawNumber (picture, transposeTotal);
    else
        for (int pad = 0; pad < glyphPads; ++pad)
            picture[pad] = commandGlyph[pad] != 0 ? Red : Off;
    drawPicture (frame, picture);
}

void drawUndoRow (LedCell* frame)
{
    for (int pad = undoPad; pad <= deselectPad; ++pad)
        frame[pad] = Red;
    if (undoState == 1)
        frame[undoPad] = Amber;
    else if (undoState == 2)
        frame[redoPad] = Amber;
    if (commandDeselectFlag != 0)
        frame[deselectPad] = Green;
}
} // namespace

void renderCommandModePads()
{
    LedCell* frame = modeFrame[CommandMode];
    const bool selection = selectionSize() > 0;
    drawCommandPanel (frame, selection);
    drawStepArea (frame, selection);
    drawUndoRow (frame);
}

void drawTransposeRing (LedCell* frame, int applied)
{
    for (int pad = 0; pad < stepsPerBlock; ++pad)
        frame[pad] = Off;
    // Brings applied into 0-11: -1 gives 11, and 14 gives 2.
    const int inForce = ((applied % 12) + 12) % 12;
    for (int k = 0; k < 12; ++k)
    {
        const int offset = ringOffset (k, ringDirection);
        // The pad of the applied offset is Red; the others are Amber for an upward offset, Green
        // for a downward one, and Off for zero.
        frame[ringPads[k]] = k == inForce ? Red : offset > 0 ? Amber : offset < 0 ? Green : Off;
    }
    // Direction 0 lights only the first direction pad, 2 only the third, and 1 both.
    if (transposeDirection != 2)
        frame[firstDirectionPad] = Green;
    if (transposeDirection != 0)
        frame[firstDirectionPad + 2] = Amber;
}
