#include "controller/StepEntry.h"

int oneNotePerStep = 0;

// Step entry arrives with its own issue; until then these keep their final
// names and signatures and do nothing.
void stopStepPreview() {}
void releaseKeyPadNotes() {}
void rememberSwitchedOffNote (std::uint8_t) {}
