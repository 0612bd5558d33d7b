#include "controller/EditCommands.h"
#include "controller/PropertyEdit.h"
#include "controller/ScaleMode.h"
#include "controller/StepEntry.h"

// Step entry, the editing commands, property editing and Scale mode arrive
// with their own changes; until then these keep their final names and
// signatures and do nothing.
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
