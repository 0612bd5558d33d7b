#pragma once

#include <cstdint>

// Editing command settings: Command mode without an execute pad, and the
// paste filters (one bit per step item that is not pasted).
constexpr int numPasteFilters = 4;

extern int quickAction;
extern int pasteFilterOn;
inline constexpr std::uint16_t defaultPasteFilter[numPasteFilters] { 64, 65, 126, 0 };
extern std::uint16_t pasteFilter[numPasteFilters];

// The paste filter chosen (0..3), the clipboard armed for a paste preview
// and the step the preview is shown at (255 for none).
extern std::uint8_t pasteFilterIndex;
extern std::uint8_t armedClip;
extern std::uint8_t previewAt;

// Fills the four clipboards with default steps and marks them empty.
void clearClipboards();

// No command selected, paste filter 1 chosen.
void resetCommandSelection();

// Chooses paste filter `index` (0..3) while the paste filter is on.
void choosePasteFilter (std::uint8_t index);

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

// The Command-mode picture: command pads, step pads and glyph, drawn into the
// LED frame by renderLeds.
void renderCommandModePads();
