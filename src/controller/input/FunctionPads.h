#pragma once

#include "controller/input/PadInput.h"

#include <array>
#include <cstdint>

// The actions a function pad [F1]..[F4] can be given, in the order of the
// settings list.
enum FuncPadAction : int
{
    actionNone = 0,
    actionClipboard1 = 1,
    actionClipboard4 = 4,
    actionAltStepProceed = 5,
    actionAltStepStay = 6,
    actionSnapshot = 7,
    actionMute = 8,
    actionPanic = 9,
    actionFitUp = 10,
    actionFitDown = 11,
    actionCopy = 12,
    actionCut = 13,
    actionDelete = 14,
    actionPaste = 15,
    actionRippleCut = 16,
    actionRippleDelete = 17,
    actionRipplePaste = 18,
    actionRippleInsert = 19,
    actionTransposeUp = 20,
    actionTransposeDown = 21,
    actionReverse = 22,
    actionScriptEvent = 23,
    actionNextSong = 24,
    actionPreviousSong = 25,
    actionExportSong = 26
};

inline constexpr std::array<const char*, numFuncPadActions> funcPadActionNames {
    "(None)", "Clipboard 1", "Clipboard 2", "Clipboard 3", "Clipboard 4",
    "Alt. Step Pad (Proceed)", "Alt. Step Pad (Stay)", "Snapshot", "Mute", "Panic !",
    "Fit to Scale (Up)", "Fit to Scale (Down)", "Cmd: Copy", "Cmd: Cut", "Cmd: Delete", "Cmd: Paste",
    "Cmd: Ripple Cut", "Cmd: Ripple Delete", "Cmd: Ripple Paste", "Cmd: Ripple Insert",
    "Cmd: Transpose Up", "Cmd: Transpose Down", "Cmd: Reverse", "JavaScript Event",
    "Next Song", "Previous Song", "Export Song"
};

// The function pad (0..3, 255 for none) holding "Snapshot", "Fit to Scale
// (Up)" and "Fit to Scale (Down)", kept by normaliseFuncPads for the LEDs.
extern std::uint8_t snapshotFuncPad;
extern std::uint8_t fitUpFuncPad;
extern std::uint8_t fitDownFuncPad;

// The function pad (0..3) whose "Next Song" or "Previous Song" queued the
// switch waiting now (it blinks until the switch), or noSongSwitchPad.
constexpr std::uint8_t noSongSwitchPad = 255;
extern std::uint8_t songSwitchFuncPad;

// Per function pad: its action handled the press and the pad is still down.
extern int funcPadLit[numFuncPads];

// Runs function pad `index`'s action for a Press or Release; true when handled.
bool runFuncPadAction (int index, int event);

// Function pads 76-79 in the current mode, with pad 39 as their shift key.
void functionPadEvent (std::uint8_t pad, int event);

// Runs the release of every lit function pad (leaving Main mode).
void releaseLitFunctionPads();
