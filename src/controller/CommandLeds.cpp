/*
 * Paints the Command-mode LED frame from editing state held elsewhere. renderCommandModePads draws
 * the command panel (pads 40-63), then the step area, then the undo row. The order matters: the
 * step area's pictures cover pads 0-39, and the undo row then repaints pads 32-39 over them. With
 * no command chosen, the step area keeps whatever earlier drawing put there.
 */
#include "controller/EditCommands.h"

#include "controller/ControllerProfiles.h"
#include "controller/LedFeedback.h"
#include "controller/LedPieces.h"
#include "controller/SelectionWalk.h"

#include <algorithm>
#include <iterator>

namespace
{
constexpr std::uint8_t transposePad = 44, rotationPad = 51, octavePad = 52, circlePad = 60;
constexpr std::uint8_t undoPad = 32, redoPad = 33, deselectPad = 39, upPad = 40, downPad = 48, executePad = 56;
constexpr int glyphPads = 40;

// These commands are stepped with the up and down pads, and those pads turn green for them only
// while a selection exists.
bool upDownCommand (std::uint8_t pad) { return pad == transposePad || pad == octavePad || pad == rotationPad; }

bool isRipple (std::uint8_t pad) { return pad == 45 || pad == 54 || pad == 61 || pad == 62; }

// The execute pad can run the chosen command on the selection.
bool executable (std::uint8_t pad)
{
    constexpr std::uint8_t direct[] { 43, 46, 47, 55, 63 }; // Reverse, Paste, Copy, Cut, Delete
    if (std::find (std::begin (direct), std::end (direct), pad) != std::end (direct))
        return true;
    // Ripple commands are executable only while selectionWraps() is false.
    return isRipple (pad) && ! selectionWraps();
}

void drawCommandPanel (LedCell* frame, bool selection)
{
    for (std::uint8_t pad = 40; pad < 64; ++pad)
        frame[pad] = commandName (pad) != nullptr ? Green : Off;
    if (selectedCommand != none)
        frame[selectedCommand] = Amber;

    if (upDownCommand (selectedCommand) && selection)
        frame[upPad] = frame[downPad] = Green;
    // Amber for an applied up or down step overrides the green set just above.
    if (upApplied != 0)
        frame[upPad] = Amber;
    if (downApplied != 0)
        frame[downPad] = Amber;

    // An executed command shows amber first. Otherwise green needs a selection, quickAction at 0,
    // a chosen command and an executable one; in any other case the pad is off.
    if (executedFlag != 0)
        frame[executePad] = Amber;
    else if (selection && quickAction == 0 && selectedCommand != none && executable (selectedCommand))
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
        // Wherever the position layer holds a colour, it hides the note at that step.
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
    // Transpose and Octave with a non-zero running total show that number. Every other case shows
    // the command glyph in red.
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
    // Folds any applied count into 0..11, negatives included: -1 gives (-1+12)%12 = 11, and 14
    // gives 2.
    const int inForce = ((applied % 12) + 12) % 12;
    for (int k = 0; k < 12; ++k)
    {
        const int offset = ringOffset (k, ringDirection);
        // The key in force is red; the others are amber or green by the sign of ringOffset, and
        // off at zero.
        frame[ringPads[k]] = k == inForce ? Red : offset > 0 ? Amber : offset < 0 ? Green : Off;
    }
    // transposeDirection 0 lights only the first direction pad, green; 2 lights only the third,
    // amber; 1 lights both.
    if (transposeDirection != 2)
        frame[firstDirectionPad] = Green;
    if (transposeDirection != 0)
        frame[firstDirectionPad + 2] = Amber;
}
