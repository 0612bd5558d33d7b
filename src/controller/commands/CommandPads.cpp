/*
 * Runs the Command-mode pads. commandPadEvent routes each Press, each Hold of the up and down
 * pads, and each Release to press or release. A table of thirteen commands gives each command pad
 * its name, two glyph letters, how it runs (the execute pad, the up/down pads or the transpose
 * ring) and, for executable ones, the function it calls. Choosing a command stores its letters in
 * commandGlyph for the LED code, and pressing the chosen pad again deselects it. A change sets
 * undoState to 1. takeUndoCopy must run first, so undo has steps to return to.
 */
#include "controller/commands/EditCommands.h"

#include "controller/leds/GlyphFont.h"
#include "controller/input/PadInput.h"
#include "controller/commands/SelectionWalk.h"
#include "controller/entry/StepEntry.h"

#include <algorithm>
#include <iterator>

std::uint8_t selectedCommand = none;
int executedFlag = 0;
int upApplied = 0;
int downApplied = 0;
std::int16_t transposeTotal = 0;
int rotationApplied = 0;
std::int16_t circleTarget = 0;
std::int16_t circleApplied = 0;
// 0 down, 1 nearest, 2 up, as ringOffset reads it; it starts at nearest.
std::uint8_t transposeDirection = 1;
// The direction the ring offsets are drawn and computed in. circleKey copies transposeDirection
// into it, and a second press of a direction pad returns to it.
std::uint8_t ringDirection = 1;
// 0 nothing to undo, 1 undo available, 2 undone with redo available.
std::uint8_t undoState = 0;
int commandDeselectFlag = 0;
// The chosen command's letters for pads 0-39; a nonzero pad is lit.
int commandGlyph[40] {};

namespace
{
enum class Runs { ExecutePad, UpDownPads, Ring };

struct Command
{
    std::uint8_t pad;
    const char* name;
    char letters[2];
    Runs runs;
    bool ripple;
    int (*execute)();
};

// ExecutePad commands must carry an execute function, because executeChosen and
// releaseChosenCommand call it without a null test. ripple marks commands that cannot run on a
// selection that wraps.
constexpr Command commands[] {
    { reversePad, "Reverse", { 'R', 'V' }, Runs::ExecutePad, false, [] { return reverseSelection(); } },
    { transposePad, "Transpose", { 'T', 'P' }, Runs::UpDownPads, false, nullptr },
    { 45, "Ripple Paste", { 'R', 'P' }, Runs::ExecutePad, true, [] { return rippleInsert (true); } },
    { 46, "Paste", { 'P', 'S' }, Runs::ExecutePad, false, [] { return pasteIntoSelection(); } },
    { copyPad, "Copy", { 'C', 'P' }, Runs::ExecutePad, false, [] { return copySelection (0, false); } },
    { rotationPad, "Rotation", { 'R', 'T' }, Runs::UpDownPads, false, nullptr },
    { octavePad, "Transpose (Oct)", { 'T', 'O' }, Runs::UpDownPads, false, nullptr },
    { 54, "Ripple Cut", { 'R', 'C' }, Runs::ExecutePad, true, [] { return rippleRemove (true); } },
    { 55, "Cut", { 'C', 'T' }, Runs::ExecutePad, false, [] { return cutSelection (0, true); } },
    { circlePad, "Transpose (Circle)", { 'T', 'C' }, Runs::Ring, false, nullptr },
    { 61, "Ripple Insert", { 'R', 'I' }, Runs::ExecutePad, true, [] { return rippleInsert (false); } },
    { 62, "Ripple Delete", { 'R', 'D' }, Runs::ExecutePad, true, [] { return rippleRemove (false); } },
    { 63, "Delete", { 'D', 'L' }, Runs::ExecutePad, false, [] { return cutSelection (0, false); } },
};

// The steps of all four tracks as they were on entering Command mode, and
// before the last undo.
StepRecord undoCopy[numTracks][numSteps];
StepRecord redoCopy[numTracks][numSteps];

// A direction pad pressed since the last offset press can be taken back by
// pressing it again.
bool directionPending = false;

const Command* findCommand (std::uint8_t pad)
{
    for (const auto& command : commands)
        if (command.pad == pad)
            return &command;
    return nullptr;
}

bool hasSelection() { return selectionSize() > 0; }

void deselect()
{
    selectedCommand = none;
    circleTarget = 0;
    circleApplied = 0;
}

// A command pad pressed: choose it, or deselect it when it is chosen already.
// Returns whether the steps changed for good (a circle offset left in force).
bool pressCommand (const Command& command)
{
    if (command.pad != selectedCommand)
    {
        selectedCommand = command.pad;
        int picture[numPads] {};
        // The letters go into a whole picture, and only pads 0-39 are kept.
        drawLetters (picture, command.letters[0], command.letters[1], 1, 0);
        std::copy (picture, picture + 40, commandGlyph);
        // A newly chosen command starts its counters from zero.
        transposeTotal = 0;
        rotationApplied = 0;
        circleTarget = 0;
        circleApplied = 0;
        // A held step leaves its preview, so the step pads serve the command.
        if (editState == StepsHeld)
        {
            stopStepPreview();
            editState = Idle;
        }
        return false;
    }

    // The ring counts circleApplied, rotation counts rotationApplied, and the other up/down
    // commands count transposeTotal. Up/down steps were already reported as changes when applied;
    // circleKey reports none, so only the ring returns true here.
    const bool applied = command.runs == Runs::Ring ? circleApplied != 0
                         : command.pad == rotationPad ? rotationApplied != 0
                         : command.runs == Runs::UpDownPads && transposeTotal != 0;
    deselect();
    if (applied)
        endSelection();
    return applied && command.runs == Runs::Ring;
}

bool stepUpOrDown (bool up)
{
    int result = 0;
    switch (selectedCommand)
    {
        // Semitone or octave moves. Rotation also sums rotationApplied, so deselecting knows a
        // rotation is in force. Hold events repeat this step.
        case transposePad: result = transposeSelection (up ? 1 : -1); break;
        case octavePad: result = transposeSelection (up ? 12 : -12); break;
        case rotationPad:
            result = rotateSelection (up ? 1 : -1);
            rotationApplied += result;
            break;
        default: return false;
    }
    (up ? upApplied : downApplied) = result;
    return result != 0;
}

bool executeChosen()
{
    const Command* command = findCommand (selectedCommand);
    if (quickAction != 0 || ! hasSelection() || command == nullptr || command->runs != Runs::ExecutePad)
        return false;
    executedFlag = command->execute();
    deselect();
    // Copy leaves the steps as they are, so it never counts as a change.
    return executedFlag != 0 && command->pad != copyPad;
}

void undo()
{
    if (undoState != 1 || selectedCommand != none)
        return;
    stopStepPreview();
    // The current steps of all tracks go to redoCopy before the undo copy is restored, so redo can
    // bring them back.
    std::copy (&steps[0][0], &steps[0][0] + numTracks * numSteps, &redoCopy[0][0]);
    std::copy (&undoCopy[0][0], &undoCopy[0][0] + numTracks * numSteps, &steps[0][0]);
    undoState = 2;
}

void redo()
{
    if (undoState != 2 || selectedCommand != none)
        return;
    stopStepPreview();
    // undoCopy is kept, so a further undo returns to the same saved steps.
    std::copy (&redoCopy[0][0], &redoCopy[0][0] + numTracks * numSteps, &steps[0][0]);
    undoState = 1;
}

bool press (std::uint8_t pad)
{
    // Command pads are looked up first, so a pad in the table never acts as an up, down or execute
    // pad.
    if (const Command* command = findCommand (pad))
        return pressCommand (*command);
    switch (pad)
    {
        case upPad: return stepUpOrDown (true);
        case downPad: return stepUpOrDown (false);
        case executePad: return executeChosen();
        case undoPad: undo(); return false;
        case redoPad: redo(); return false;
        case deselectPad:
            // Ends held-step editing; the deselect pad lights until its release.
            if (editState == StepsHeld)
            {
                stopStepPreview();
                editState = Idle;
                commandDeselectFlag = 1;
            }
            return false;
        default: return false;
    }
}

// The chosen command's pad released: a quick action runs now; a command
// that cannot run on the selection is deselected.
bool releaseChosenCommand (const Command& command)
{
    switch (command.runs)
    {
        case Runs::ExecutePad:
            // With a quick action the command runs on release and is deselected. Without one it
            // stays chosen for the execute pad, unless there is no selection or a ripple command
            // meets a wrapping selection.
            if (quickAction != 0)
            {
                const int result = command.execute();
                deselect();
                return result != 0 && command.pad != copyPad;
            }
            if (! hasSelection() || (command.ripple && selectionWraps()))
                deselect();
            return false;
        case Runs::UpDownPads:
            // With a quick action, releasing an up/down command deselects it and ends the
            // selection.
            if (quickAction != 0)
            {
                deselect();
                endSelection();
            }
            else if (! hasSelection())
            {
                deselect();
            }
            return false;
        case Runs::Ring:
            if (! hasSelection())
                deselect();
            else
                circleTarget = circleApplied = 0;
            return false;
    }
    return false;
}

bool release (std::uint8_t pad)
{
    switch (pad)
    {
        case deselectPad: commandDeselectFlag = 0; return false;
        case upPad: upApplied = 0; return false;
        case downPad: downApplied = 0; return false;
        case executePad: executedFlag = 0; return false;
        default: break;
    }
    const Command* command = findCommand (pad);
    // Releases of pads other than the chosen command are ignored.
    if (command == nullptr || pad != selectedCommand)
        return false;
    return releaseChosenCommand (*command);
}
} // namespace

const char* commandName (std::uint8_t pad)
{
    const Command* command = findCommand (pad);
    return command != nullptr ? command->name : nullptr;
}

bool executableCommand (std::uint8_t pad)
{
    const Command* command = findCommand (pad);
    // Uses the same test that lights the execute pad Green.
    return command != nullptr && command->runs == Runs::ExecutePad && ! (command->ripple && selectionWraps());
}

bool upDownCommand (std::uint8_t pad)
{
    const Command* command = findCommand (pad);
    return command != nullptr && command->runs == Runs::UpDownPads;
}

// Example k = 9: direction 0 gives -3, 2 gives 9, and 1 gives -3; k = 6 under 1 gives 6.
int ringOffset (int k, int direction)
{
    if (direction == 0)
        return k == 0 ? 0 : k - 12;
    if (direction == 2)
        return k;
    return k <= 6 ? k : k - 12;
}

void commandPadEvent (std::uint8_t pad, int event)
{
    bool changed = false;
    if (event == Press)
        changed = press (pad);
    else if (event == Hold && (pad == upPad || pad == downPad))
        changed = stepUpOrDown (pad == upPad);
    else if (event == Release)
        changed = release (pad);
    // Any change makes undo available; after an undo, a new change sets 1 and redo is gone.
    if (changed && undoState != 1)
        undoState = 1;
}

void circleKey (std::uint8_t pad)
{
    if (! circleTransposeSelected() || ! hasSelection())
        return;

    // A pad's place in ringPads is its ring index.
    const auto* ring = std::find (std::begin (ringPads), std::end (ringPads), pad);
    if (ring != std::end (ringPads))
    {
        takeRingDirection();
        circleTarget = static_cast<std::int16_t> (ringOffset (static_cast<int> (ring - std::begin (ringPads)), transposeDirection));
        // The move is the difference from the applied offset: applied 3 and index 10 under nearest
        // give target -2, a move of -5. circleApplied follows only when the transposition reports
        // a change.
        if (transposeSelection (circleTarget - circleApplied) != 0)
            circleApplied = circleTarget;
        return;
    }

    if (pad >= firstDirectionPad && pad <= firstDirectionPad + 2)
        chooseRingDirection (static_cast<std::uint8_t> (pad - firstDirectionPad));
}

void takeRingDirection()
{
    ringDirection = transposeDirection;
    directionPending = false;
}

void chooseRingDirection (std::uint8_t direction)
{
    // A second press of the same pad since the last ring press returns to ringDirection. Any other
    // press sets the direction and marks it pending.
    if (directionPending && direction == transposeDirection)
    {
        transposeDirection = ringDirection;
        directionPending = false;
    }
    else
    {
        transposeDirection = direction;
        directionPending = true;
    }
}

bool commandSelected() { return selectedCommand != none; }
bool circleTransposeSelected() { return selectedCommand == circlePad; }

void deselectCommand()
{
    // An up/down or ring effect left in force ends the selection before every flag is cleared.
    const bool applied = selectedCommand != none && (transposeTotal != 0 || rotationApplied != 0 || circleApplied != 0);
    deselect();
    if (applied)
        endSelection();
    transposeTotal = 0;
    rotationApplied = 0;
    executedFlag = upApplied = downApplied = 0;
    commandDeselectFlag = 0;
}

void takeUndoCopy()
{
    std::copy (&steps[0][0], &steps[0][0] + numTracks * numSteps, &undoCopy[0][0]);
    // Undo stays unavailable until the first change after this copy.
    undoState = 0;
}

void resetCommandSelection()
{
    deselect();
    transposeTotal = 0;
    rotationApplied = 0;
    executedFlag = upApplied = downApplied = 0;
    commandDeselectFlag = 0;
    // Also drops the paste filter, sets both directions back to nearest, clears the undo state and
    // disarms the clipboard.
    pasteFilterIndex = 0;
    transposeDirection = 1;
    ringDirection = 1;
    directionPending = false;
    undoState = 0;
    pastePreview (PasteOp::Reset, 0, 0);
}
