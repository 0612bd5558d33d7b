/*
 * Holds the pad-input state the controller shares: the operating mode and edit state, per-pad down
 * flags and press times, the function-pad actions, the selection anchor and end, and the snapshot
 * store. The handlers below have empty bodies that keep their signatures.
 */
#include "controller/PadInput.h"

int mode = MainMode;
int editState = Idle;
int padDown[numPads] {};
std::uint8_t funcPadAction[numFuncPads] { defaultFuncPadAction[0], defaultFuncPadAction[1],
                                         defaultFuncPadAction[2], defaultFuncPadAction[3] };
// 255 in anchor and end means no selection; forEachSelectedStep visits nothing while either is not
// below the track length.
std::uint8_t selectionAnchor = 255;
std::uint8_t selectionEnd = 255;
int topRowMode = 0;
int loopDisplay = 0;
std::uint32_t pressTime[numPads] {};
// Clipboards compares this with pressTime to detect a double tap.
std::uint32_t previousPressTime[numPads] {};
int keys32Role = 0;
StepRecord snapshotStore[numTracks][maxSnapshots][numSteps] {};
std::uint8_t snapshotCount[numTracks] {};
std::atomic<int> coreReady { 0 };
std::atomic<int> quitRequest { 0 };

void clearSelection()
{
    selectionAnchor = 255;
    selectionEnd = 255;
}

// Pad input arrives with its own issue; until then these keep their final
// names and signatures and do nothing.
void padEvent (std::uint8_t, std::uint8_t, int) {}
void releaseAllPads() {}
void setMode (int) {}
void clearPadState() {}
void clearSnapshotStore() {}
void normaliseFuncPads() {}
void heldPadPass() {}
void handleMidiInput (const MidiInputMessage*, int, MidiInputSource) {}
