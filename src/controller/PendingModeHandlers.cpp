/*
 * Gives step entry, the editing commands, property editing and Scale mode bodies that do nothing.
 * The void handlers ignore their arguments, and each query reports that nothing happened: false,
 * 0, or 255 for no step.
 */
#include "controller/EditCommands.h"
#include "controller/PropertyEdit.h"
#include "controller/ScaleMode.h"
#include "controller/StepEntry.h"

// Step entry, the editing commands, property editing and Scale mode arrive
// with their own changes; until then these keep their final names and
// signatures and do nothing.
int entryArmed = 0;

void stepPadEvent (std::uint8_t, int) {}
void keyEntry (std::uint8_t, std::uint8_t, int) {}
void keyAreaEvent (std::uint8_t, int) {}
// False tells the caller that the function-pad action was not handled, as the header defines.
bool altStepPad (bool, int) { return false; }
// 255 reports that no step was previewed before.
std::uint8_t startStepPreview (std::uint8_t) { return 255; }
void setTemporaryLayout (bool) {}
void resetStepRecordState() {}

void choosePasteFilter (std::uint8_t) {}
void commandPadEvent (std::uint8_t, int) {}
void circleKey (std::uint8_t) {}
bool commandSelected() { return false; }
bool circleTransposeSelected() { return false; }
void deselectCommand() {}
void takeUndoCopy() {}
// 0 is the result CommandPads reads as no change: executeChosen and releaseChosenCommand count a
// change only for a nonzero result.
int copySelection (std::uint8_t, bool) { return 0; }
int cutSelection (std::uint8_t, bool) { return 0; }
int pasteIntoSelection() { return 0; }
int rippleRemove (bool) { return 0; }
int rippleInsert (bool) { return 0; }
int transposeSelection (int) { return 0; }
int rotateSelection (int) { return 0; }
int reverseSelection() { return 0; }
bool clipboardPad (std::uint8_t, int) { return false; }
int pastePreview (PasteOp, std::uint8_t, std::uint8_t) { return 0; }
void cancelPastePreview() {}
void renderCommandModePads() {}

void propertyKeyEvent (std::uint8_t, int) {}
void propertyStepEvent (std::uint8_t, int) {}
bool changeProperty (int) { return false; }
void magnificationPad (std::uint8_t, int) {}
void startPropertyEditing() {}
void endPropertyEditing() {}
void renderPropertyModePads() {}

void scaleStepEvent (std::uint8_t, int) {}
void scaleKeyEvent (std::uint8_t, int) {}
void fitPad (std::uint8_t, int) {}
void setScale (int) {}
void setRoot (std::uint8_t) {}
void refreshScaleMode() {}
void endScaleEditing() {}
void renderScaleModePads() {}
