#include "app/ComputerKeyboard.h"

// The computer keyboard arrives with its own issue; until then this keeps its
// final name and signature and does nothing.
void buildKeyNames() {}
