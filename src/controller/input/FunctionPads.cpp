/*
 * Runs the action set in funcPadAction for each function pad on press and release.
 * functionPadEvent is the entry point. With funcShiftPad down, pad 0 exports a MIDI file and pad 3
 * quits, and the matching release is swallowed. Otherwise the pad runs its action in Main and
 * Snapshot modes, picks a paste filter in Command mode, or drives fitPad from pads 1 and 2 in
 * Scale mode. normaliseFuncPads has to run after funcPadAction changes, since it drops unknown and
 * duplicate actions and records the pads that the LEDs read. funcPadLit remembers handled presses,
 * so releaseLitFunctionPads can still send their releases.
 */
#include "controller/input/FunctionPads.h"

#include "controller/profiles/ControllerProfiles.h"
#include "controller/commands/EditCommands.h"
#include "controller/leds/LedFeedback.h"
#include "controller/scales/ScaleMode.h"
#include "engine/Scales.h"
#include "controller/input/Snapshots.h"
#include "controller/entry/StepEntry.h"
#include "engine/Host.h"
#include "engine/OutputRouting.h"
#include "engine/Playback.h"
#include "engine/ScriptEvents.h"
#include "engine/SongSwitch.h"
#include "files/MidiExport.h"
#include "files/SongExport.h"
#include "files/SongSession.h"

std::uint8_t snapshotFuncPad = 255;
std::uint8_t fitUpFuncPad = 255;
std::uint8_t fitDownFuncPad = 255;
// Set by runFuncPadAction on a handled press and cleared on any release.
int funcPadLit[numFuncPads] {};
std::uint8_t songSwitchFuncPad = noSongSwitchPad;

namespace
{
// The "BY" glyph is rendered and left up this long before quitRequest is set.
constexpr int quitWaitMs = 500;
// The values stored in fitToScaleDir, where 0 means fitting is off.
constexpr std::int8_t fitUp = 2;
constexpr std::int8_t fitDown = -2;

// Set when pad 39 turned a function pad's press into export or quit, so that
// its release runs no action.
int shiftedPress[numFuncPads] {};

// The editing commands of actions 12-22; 1 when they changed something.
int runCommand (int action)
{
    switch (action)
    {
        case actionCopy: return copySelection (0, false);
        case actionCut: return cutSelection (0, true);
        case actionDelete: return cutSelection (0, false);
        case actionPaste: return pasteIntoSelection();
        case actionRippleCut: return rippleRemove (true);
        case actionRippleDelete: return rippleRemove (false);
        case actionRipplePaste: return rippleInsert (true);
        case actionRippleInsert: return rippleInsert (false);
        case actionTransposeUp: return transposeSelection (1);
        case actionTransposeDown: return transposeSelection (-1);
        case actionReverse: return reverseSelection();
        default: return 0;
    }
}

bool toggleFit (int event, std::int8_t direction)
{
    // Pressing the active direction turns fitting off, and pressing the other direction replaces
    // it: with 2 active, Down gives -2. A release changes nothing but still counts as handled.
    if (event == Press)
        fitToScaleDir.store (fitToScaleDir.load (std::memory_order_relaxed) == direction ? 0 : direction, std::memory_order_relaxed);
    return true;
}

bool holdMute (int event)
{
    // muteAll follows the pad, 1 while it is down and 0 once it is released.
    muteAll.store (event == Press ? 1 : 0, std::memory_order_relaxed);
    return true;
}

bool snapshotAction (int event)
{
    if (event == Press)
    {
        // A press toggles Snapshot mode. A release leaves it only when snapshotUsed is set, so a
        // plain tap stays in the mode.
        if (mode == SnapshotMode)
            setMode (MainMode);
        else
            enterSnapshotMode();
    }
    else if (mode == SnapshotMode && snapshotUsed != 0)
    {
        setMode (MainMode);
    }
    return true;
}

// The pads say how a song action went: "OK" green, or "NG" amber when it
// was refused (no set list, its end reached, a song that cannot be read).
void showOutcome (bool done)
{
    if (done)
        showGlyph ('O', 'K', Green);
    else
        showGlyph ('N', 'G', Amber);
}

bool stepSongs (int index, int event, int direction)
{
    if (event != Press)
        return true;
    const bool done = stepSetlist (direction).done();
    // A switch that is queued rather than done at once remembers this pad; one done at once clears
    // the pad. A refused step shows "NG".
    if (done && songSwitchQueued())
        songSwitchFuncPad = static_cast<std::uint8_t> (index);
    else if (done)
        songSwitchFuncPad = noSongSwitchPad;
    if (! done)
        showOutcome (false);
    renderLeds();
    return true;
}

bool exportWholeSong (int event)
{
    if (event == Press)
        showOutcome (exportSong());
    return true;
}

bool runAction (int action, int index, int event)
{
    if (action >= actionClipboard1 && action <= actionClipboard4)
        return clipboardPad (static_cast<std::uint8_t> (action - actionClipboard1), event);
    if (action >= actionCopy && action <= actionReverse)
        return event == Press && runCommand (action) != 0;

    switch (action)
    {
        case actionAltStepProceed: return altStepPad (true, event);
        case actionAltStepStay: return altStepPad (false, event);
        case actionSnapshot: return snapshotAction (event);
        case actionMute: return holdMute (event);
        case actionPanic:
            // Panic runs once on press; the pad then mutes everything until it is released, like
            // Mute.
            if (event == Press)
                panic();
            return holdMute (event);
        case actionFitUp: return toggleFit (event, fitUp);
        case actionFitDown: return toggleFit (event, fitDown);
        case actionScriptEvent:
            // Pad index 2 raises 3 on press and -3 on release.
            raiseIfRegistered (E_FUNCPAD, event == Press ? index + 1 : -(index + 1));
            return true;
        case actionNextSong: return stepSongs (index, event, 1);
        case actionPreviousSong: return stepSongs (index, event, -1);
        case actionExportSong: return exportWholeSong (event);
        // actionNone lands here and is never handled.
        default: return false;
    }
}

void exportSequence()
{
    if (exportMidiFile())
        showGlyph ('X', 'P', Green);
    else
        showGlyph ('N', 'G', Amber);
    // Marks the export pad red.
    setOverlayPad (firstFuncPad, Red);
}

void quitFromController()
{
    showGlyph ('B', 'Y', Amber);
    // Marks the quit pad red.
    setOverlayPad (firstFuncPad + 3, Red);
    renderLeds();
    host().sleepMilliseconds (quitWaitMs);
    // Stored only after the wait, so the goodbye glyph is seen.
    quitRequest.store (1);
}

// Pad 39 with [F1] exports, with [F4] quits; true when the press was taken.
bool shiftedFunction (int index)
{
    if (padDown[funcShiftPad] == 0)
        return false;
    if (index == 0)
        exportSequence();
    else if (index == 3)
        quitFromController();
    else
        return false;
    return true;
}
} // namespace

void normaliseFuncPads()
{
    for (int i = 0; i < numFuncPads; ++i)
    {
        // An out-of-range action becomes none. Among pads sharing an action, only the last keeps
        // it; for example, if pads 0 and 2 both hold Mute, pad 0 loses it. Script events may
        // repeat.
        if (funcPadAction[i] >= numFuncPadActions)
            funcPadAction[i] = actionNone;
        for (int j = i + 1; j < numFuncPads; ++j)
            if (funcPadAction[i] != actionNone && funcPadAction[i] != actionScriptEvent && funcPadAction[i] == funcPadAction[j])
                funcPadAction[i] = actionNone;
    }

    // Reset first, so 255 remains when no pad holds the action.
    snapshotFuncPad = fitUpFuncPad = fitDownFuncPad = 255;
    for (std::uint8_t i = 0; i < numFuncPads; ++i)
    {
        if (funcPadAction[i] == actionSnapshot)
            snapshotFuncPad = i;
        else if (funcPadAction[i] == actionFitUp)
            fitUpFuncPad = i;
        else if (funcPadAction[i] == actionFitDown)
            fitDownFuncPad = i;
    }
}

bool runFuncPadAction (int index, int event)
{
    // Rejects an index outside 0..numFuncPads-1 and any event other than Press or Release.
    if (index < 0 || index >= numFuncPads || (event != Press && event != Release))
        return false;
    const bool handled = runAction (funcPadAction[index], index, event);
    funcPadLit[index] = event == Press && handled ? 1 : 0;
    return handled;
}

void functionPadEvent (std::uint8_t pad, int event)
{
    const int index = pad - firstFuncPad;
    if (index < 0 || index >= numFuncPads)
        return;

    // A shifted press runs its function and is flagged, so its release runs no action even if
    // shift is let go first.
    if (event == Press && shiftedFunction (index))
    {
        shiftedPress[index] = 1;
        return;
    }
    if (event == Release && shiftedPress[index] != 0)
    {
        shiftedPress[index] = 0;
        return;
    }

    switch (mode)
    {
        case MainMode:
        case SnapshotMode:
            runFuncPadAction (index, event);
            break;
        case CommandMode:
            // In Command mode, while pasteFilterOn is set, a press chooses the paste filter by pad
            // index.
            if (event == Press && pasteFilterOn != 0)
                choosePasteFilter (static_cast<std::uint8_t> (index));
            break;
        case ScaleMode:
            // In Scale mode only pads 1 and 2 act, and Hold events are not passed on.
            if ((pad == firstFuncPad + 1 || pad == firstFuncPad + 2) && event != Hold)
                fitPad (pad, event);
            break;
        default:
            break;
    }
}

void releaseLitFunctionPads()
{
    for (int i = 0; i < numFuncPads; ++i)
        if (funcPadLit[i] != 0)
            runFuncPadAction (i, Release);
}
