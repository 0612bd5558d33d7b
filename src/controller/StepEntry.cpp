#include "controller/StepEntry.h"

int oneNotePerStep = 0;
std::uint8_t recordingStep = 255;
std::uint8_t keyNote[numTracks][numKeys] {};
std::uint8_t keySlot[numKeys + 1] { 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255 };
int heldNote[128] {};
std::uint8_t rangeFlag = 0;
int temporaryLayout = 0;
int octaveUpActive = 0;
int octaveDownActive = 0;
int deselectFlag = 0;

// Step entry arrives with its own issue; until then these keep their final
// names and signatures and do nothing.
void stopStepPreview() {}
void releaseKeyPadNotes() {}
void rememberSwitchedOffNote (std::uint8_t) {}
void clearKeyPadNotes() {}
bool buildKeyLayout (std::uint8_t, std::uint8_t) { return false; }
