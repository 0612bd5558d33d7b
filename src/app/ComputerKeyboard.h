#pragma once

#include <string>
#include <vector>

// The keys of the second to fourth row of the 32 pad keys and of the four
// function pads, as 8-bit text, one character per key.
constexpr int numComputerKeyboardRows = 3;
inline constexpr const char* defaultComputerKeyboardRows[numComputerKeyboardRows] { "QWERTYUI", "ASDFGHJK", "ZXCVBNM," };
inline constexpr const char* defaultComputerKeyboardFuncPads = "9OL.";
extern std::string computerKeyboardRows[numComputerKeyboardRows];
extern std::string computerKeyboardFuncPads;

// The names of the computer keys that play pads, shown on the Controller Screen.
void buildKeyNames();

// The keys handed to scripts: codes of the non-modifier keys down now, in the
// order they went down, and the modifiers down (shift 1, alt 2, ctrl 4,
// command 8), reported to scripts as 100000h plus the bit.
extern std::vector<int> heldKeys;
extern int heldModifiers;
constexpr int scriptModifierFlag = 0x100000;
