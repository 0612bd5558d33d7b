#include "app/ComputerKeyboard.h"

std::string computerKeyboardRows[numComputerKeyboardRows] { defaultComputerKeyboardRows[0], defaultComputerKeyboardRows[1],
                                                          defaultComputerKeyboardRows[2] };
std::string computerKeyboardFuncPads = defaultComputerKeyboardFuncPads;
std::vector<int> heldKeys;
int heldModifiers = 0;

// The computer keyboard arrives with its own issue; until then this keeps its
// final name and signature and does nothing.
void buildKeyNames() {}
