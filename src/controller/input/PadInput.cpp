/*
 * Turns raw pad events into calls of the current mode's handlers and keeps per-pad press state.
 * padEvent checks start-up and the event value, then updates padDown, the press times and the hold
 * counter. It folds pads 80 and above into pad 255 for external keys. dispatchPadEvent then routes
 * by mode and pad range, and afterEvent refreshes live keys, LEDs and the controller screen.
 * heldPadPass runs from the user-interface timer: it counts passes after a press and, once a pad
 * counts as held, sends it a Hold event every pass.
 */
#include "controller/input/PadInput.h"

#include "controller/commands/EditCommands.h"
#include "controller/input/FunctionPads.h"
#include "controller/input/LiveKeys.h"
#include "controller/leds/LedFeedback.h"
#include "controller/input/PadDispatch.h"
#include "controller/properties/PropertyEdit.h"
#include "controller/scales/ScaleMode.h"
#include "controller/input/Snapshots.h"
#include "controller/entry/StepEntry.h"
#include "engine/Host.h"

#include <algorithm>

int mode = MainMode;
int editState = Idle;
// 1 while the pad is down. A Press sets it and recordRelease clears it; it is also the guard that
// drops a second Release.
int padDown[numPads] {};
// At each release pressTime moves into previousPressTime, and that into olderPressTime, so the
// last three presses stay known.
std::uint32_t pressTime[numPads] {};
std::uint32_t previousPressTime[numPads] {};
std::uint32_t olderPressTime[numPads] {};
// Nonzero from a press until it reaches holdPasses or the pad is released. padHeld is then 1 until
// recordRelease clears it.
std::uint8_t holdCounter[numPads] {};
int padHeld[numPads] {};
std::uint8_t funcPadAction[numFuncPads] { defaultFuncPadAction[0], defaultFuncPadAction[1],
                                         defaultFuncPadAction[2], defaultFuncPadAction[3] };
// 255 on both ends means no selection; clearSelection restores it.
std::uint8_t selectionAnchor = 255;
std::uint8_t selectionEnd = 255;
int topRowMode = 0;
int loopDisplay = 0;
int topRowPadDown = 0;
int keys32Role = 0;
std::atomic<int> coreReady { 0 };
std::atomic<int> quitRequest { 0 };

namespace
{
// Pad ranges: 0-31 step pads, 32-63 key pads, 64-71 top row, 72-75 control pads, 76-79 function
// pads.
bool isStepPad (std::uint8_t pad) { return pad < firstKeyPad; }
bool isKeyPad (std::uint8_t pad) { return pad >= firstKeyPad && pad < firstTopRowPad; }
bool isTopRowPad (std::uint8_t pad) { return pad >= firstTopRowPad && pad < playPad; }
bool isControlPad (std::uint8_t pad) { return pad >= playPad && pad < firstFuncPad; }

void mainModeEvent (std::uint8_t pad, std::uint8_t note, int event)
{
    if (isStepPad (pad))
    {
        // Step pads in Main mode never see Hold; stepPadEvent only gets Press and Release.
        if (event != Hold)
            stepPadEvent (pad, event);
    }
    else if (isKeyPad (pad) || pad == 255)
    {
        keyEntry (pad, note, event);
        keyAreaEvent (pad, event);
    }
    else if (isTopRowPad (pad))
        topRowPadEvent (pad, event);
    else if (isControlPad (pad))
        controlPadEvent (pad, event);
    else
        functionPadEvent (pad, event);
    // Runs after every Main-mode event, so the top-row role follows any edit-state change the
    // event made.
    updateTopRowMode();
}

void commandModeStepPad (std::uint8_t pad, int event)
{
    // With no command chosen, step pads act as in Main mode. With circle transpose chosen, a press
    // picks a key. With any other command, only releases reach stepPadEvent.
    if (! commandSelected())
        stepPadEvent (pad, event);
    else if (circleTransposeSelected())
    {
        if (event == Press)
            circleKey (pad);
    }
    else if (event == Release)
        stepPadEvent (pad, event);
}

// Step pads and key pads of the modes other than Main.
void modePadEvent (std::uint8_t pad, int event)
{
    const bool step = isStepPad (pad);
    switch (mode)
    {
        case CommandMode:
            if (step)
                commandModeStepPad (pad, event);
            else
                commandPadEvent (pad, event);
            break;
        case ScaleMode:
            if (step)
                scaleStepEvent (pad, event);
            else
            {
                scaleKeyEvent (pad, event);
                keyAreaEvent (pad, event);
            }
            break;
        case PropertyMode:
            if (step)
                propertyStepEvent (pad, event);
            else
                propertyKeyEvent (pad, event);
            break;
        case SnapshotMode:
            if (step)
                stepPadEvent (pad, event);
            else if (event == Press && pad >= firstSnapshotSlotPad && pad < firstSnapshotKeepPad + 8)
                snapshotPadEvent (pad, event);
            break;
        default:
            break;
    }
}

void afterEvent (int event)
{
    publishLiveKeys();
    renderLeds();
    // Hold events repeat every timer pass while a pad is held, so they redraw LEDs but skip the
    // screen refresh.
    if (event != Hold)
        host().refreshControllerScreen();
}
} // namespace

void recordRelease (std::uint8_t pad)
{
    olderPressTime[pad] = previousPressTime[pad];
    previousPressTime[pad] = pressTime[pad];
    padDown[pad] = 0;
    holdCounter[pad] = 0;
    padHeld[pad] = 0;
}

void dispatchPadEvent (std::uint8_t pad, std::uint8_t note, int event)
{
    if (mode == MainMode)
        mainModeEvent (pad, note, event);
    else if (pad == 255)
        return;
    else if (isStepPad (pad) || isKeyPad (pad))
        modePadEvent (pad, event);
    else if (isTopRowPad (pad))
        topRowPadEvent (pad, event);
    else if (isControlPad (pad))
        controlPadEvent (pad, event);
    else
        functionPadEvent (pad, event);
}

void padEvent (std::uint8_t pad, std::uint8_t note, int event)
{
    // Events before start-up completes, or with a value outside Release..Hold, are ignored.
    if (coreReady.load (std::memory_order_acquire) == 0 || event < Release || event > Hold)
        return;

    if (pad < numPads)
    {
        if (event == Press)
        {
            padDown[pad] = 1;
            // The millisecond counter is narrowed to 32 bits, so stored times wrap after about
            // 49.7 days.
            pressTime[pad] = static_cast<std::uint32_t> (static_cast<std::uint64_t> (host().millisecondCounter()));
            holdCounter[pad] = 1;
        }
        else if (event == Release)
        {
            // A pad a mode change has already let go, or a release sent
            // twice: acting on it would be a press the player never made.
            if (padDown[pad] == 0)
                return;
            recordRelease (pad);
        }
    }
    else
    {
        // Any pad number of 80 or more counts as an external key. Only a MIDI note 0..127 passes,
        // and the pad becomes 255.
        if (note > 127)
            return;
        pad = 255;
    }

    dispatchPadEvent (pad, note, event);
    afterEvent (event);
}

void heldPadPass()
{
    for (std::uint8_t pad = 0; pad < numPads; ++pad)
    {
        // With holdPasses 11, a press sets the counter to 1 and ten passes raise it to 11. The
        // eleventh pass sets padHeld and clears the counter, and the first Hold is sent in that
        // same pass.
        if (holdCounter[pad] != 0)
        {
            if (holdCounter[pad] < holdPasses)
                ++holdCounter[pad];
            else
            {
                padHeld[pad] = 1;
                holdCounter[pad] = 0;
            }
        }
        // Hold carries note 255 and is sent only after start-up. It repeats each pass until
        // recordRelease clears padHeld.
        if (padHeld[pad] != 0 && coreReady.load (std::memory_order_acquire) != 0)
        {
            dispatchPadEvent (pad, 255, Hold);
            renderLeds();
        }
    }
}

void releaseAllPads()
{
    // Goes through padEvent, so each release reaches the mode's handlers exactly as a real one
    // would.
    for (std::uint8_t pad = 0; pad < numPads; ++pad)
        if (padDown[pad] != 0)
            padEvent (pad, 255, Release);
}

void clearSelection()
{
    selectionAnchor = 255;
    selectionEnd = 255;
}

void clearPadState()
{
    for (std::uint8_t pad = 0; pad < numPads; ++pad)
    {
        recordRelease (pad);
        // recordRelease shifts old times into previousPressTime and olderPressTime, so all three
        // are zeroed afterwards.
        pressTime[pad] = previousPressTime[pad] = olderPressTime[pad] = 0;
    }
    std::fill (std::begin (funcPadLit), std::end (funcPadLit), 0);
    topRowMode = 0;
    topRowPadDown = 0;
    loopDisplay = 0;
}
