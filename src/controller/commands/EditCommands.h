#pragma once

#include "engine/SequenceData.h"

#include <atomic>
#include <cstdint>

// Editing command settings: Command mode without an execute pad, and the
// paste filters (one bit per step item that is not pasted).
constexpr int numPasteFilters = 4;
constexpr int numClipboards = 4;

extern int quickAction;
extern int pasteFilterOn;
inline constexpr std::uint16_t defaultPasteFilter[numPasteFilters] { 64, 65, 126, 0 };
extern std::uint16_t pasteFilter[numPasteFilters];

// Paste filter bits: the step items a set bit keeps from being pasted. The
// gate time bit also keeps the ratchet, the velocity bit the probability.
enum PasteFilterBit : std::uint16_t
{
    filterNotes = 1,
    filterMagnification = 2,
    filterGateTime = 4,
    filterVelocity = 8,
    filterMuteTie = 16,
    filterSkip = 32,
    filterSwingResponse = 64
};

// The paste filter chosen (0..3), the clipboard armed for a paste preview
// and the step the preview is shown at (255 for none).
extern std::uint8_t pasteFilterIndex;
extern std::uint8_t armedClip;
extern std::uint8_t previewAt;

// A clipboard pad is held and its paste can be previewed; the clipboard
// whose pad is down (255 none).
extern int pasteArmed;
extern std::uint8_t activeClipPad;

// The clipboards and the number of steps each holds (0 = empty).
extern StepRecord clipboard[numClipboards][numSteps];
extern std::uint8_t clipCount[numClipboards];

// Command mode state: the pad of the chosen command (255 none); an execution,
// an up step or a down step that applied, each until its pad's release;
// what the transposing commands applied since they were chosen; the circle's
// offset asked for and in force; the transposition direction (0 down,
// 1 nearest, 2 up); the undo state (0 nothing, 1 undo, 2 redo available);
// and pad 39's deselect function.
extern std::uint8_t selectedCommand;
extern int executedFlag;
extern int upApplied;
extern int downApplied;
extern std::int16_t transposeTotal;
extern int rotationApplied;
extern std::int16_t circleTarget;
extern std::int16_t circleApplied;
extern std::uint8_t transposeDirection;
extern std::uint8_t undoState;
extern int commandDeselectFlag;

// The two letters of the chosen command, one flag per pad 0-39.
extern int commandGlyph[40];

// Pads of the Command-mode panel: some of the thirteen command pads, and the
// undo, redo, deselect, up, down and execute pads.
constexpr std::uint8_t reversePad = 43, transposePad = 44, copyPad = 47, rotationPad = 51, octavePad = 52, circlePad = 60;
constexpr std::uint8_t undoPad = 32, redoPad = 33, deselectPad = 39, upPad = 40, downPad = 48, executePad = 56;

// The name of a command pad, or nullptr for a pad without a command.
const char* commandName (std::uint8_t pad);

// The command of `pad` runs on the execute pad and can run on the selection
// (a ripple command not on a wrapping one); it runs on the up and down pads.
bool executableCommand (std::uint8_t pad);
bool upDownCommand (std::uint8_t pad);

// The ring of "Transpose (Circle)": offset k (0..11) on pad ringPads[k],
// clockwise from the top; pads 10, 11, 12 choose the direction 0, 1, 2.
// The ring is coloured by the direction in force at its last offset press.
inline constexpr std::uint8_t ringPads[12] { 3, 4, 5, 14, 21, 20, 19, 18, 17, 8, 1, 2 };
constexpr std::uint8_t firstDirectionPad = 10;
extern std::uint8_t ringDirection;

// The offset that ring position k (0..11) asks for under a direction.
int ringOffset (int k, int direction);

// An offset of the ring was pressed: the ring's colours follow the direction
// now in force. A direction pad (0..2) chooses that direction; pressed again
// before the next offset press, it returns to the ring's direction.
void takeRingDirection();
void chooseRingDirection (std::uint8_t direction);

// The ring on pads 0-31 (the others Off) with the offset `applied` in force
// Red, offsets reached upward Amber and downward Green under the ring's
// direction, and the direction pads.
void drawTransposeRing (std::atomic<int>* frame, int applied);

// Fills the four clipboards with default steps and marks them empty.
void clearClipboards();

// No command selected, paste filter 1 chosen.
void resetCommandSelection();

// Chooses paste filter `index` (0..3) while the paste filter is on.
void choosePasteFilter (std::uint8_t index);

// The filter a paste uses now: the chosen one while the paste filter is on,
// else filter 1 (which then becomes the chosen one).
std::uint16_t pasteFilterInForce();

// Copies `source` onto `target`, keeping the target's items whose filter bit is set.
void pasteThroughFilter (StepRecord& target, const StepRecord& source, std::uint16_t filter);

// Command mode: the handler of pads 32-63, and a step-pad press while
// "Transpose (Circle)" is chosen.
void commandPadEvent (std::uint8_t pad, int event);
void circleKey (std::uint8_t pad);
bool commandSelected();
bool circleTransposeSelected();

// Leaving Command mode: no command selected, and whatever it had started ends.
void deselectCommand();

// Entering Command mode: the undo copy of all tracks.
void takeUndoCopy();

// The command operations; each returns 1 when it changed or copied something.
int copySelection (std::uint8_t clip, bool keepSelection);
int cutSelection (std::uint8_t clip, bool toClipboard);
int pasteIntoSelection();
int rippleRemove (bool toClipboard);
int rippleInsert (bool fromClipboard);
int transposeSelection (int semitones);
int rotateSelection (int amount);
int reverseSelection();

// Function-pad actions "Clipboard 1" to "Clipboard 4" (clip 0..3); true when handled.
bool clipboardPad (std::uint8_t clip, int event);

// The paste-preview state machine shared by the step pads and the LEDs.
enum class PasteOp { Reset, Copy, Move, Arm, IsArmed, PreviewAt, IsCovered, Undo };
int pastePreview (PasteOp op, std::uint8_t clip, std::uint8_t step);

// Cancels a paste preview (leaving Main mode).
void cancelPastePreview();

// Cancels a paste preview once the tick has switched songs: the steps under
// it go back into the song it was drawn in, `played` (the tables the tick
// handed back) unless it was drawn after the switch, so that neither song
// keeps a paste that was never made.
void cancelPastePreviewAfterSwitch (SequenceTables& played);

// The Command-mode picture: command pads, step pads and glyph, drawn into the
// LED frame by renderLeds.
void renderCommandModePads();
