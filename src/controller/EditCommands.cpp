#include "controller/EditCommands.h"

// The editing commands arrive with their own issue; until then these keep
// their final names and signatures and do nothing.
void clearClipboards() {}
void resetCommandSelection() {}
