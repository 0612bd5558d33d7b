#pragma once

#include <string>

// The keys of the second to fourth row of the 32 pad keys and of the four
// function pads, as 8-bit text, one character per key.
constexpr int numComputerKeyboardRows = 3;
inline constexpr const char* defaultComputerKeyboardRows[numComputerKeyboardRows] { "QWERTYUI", "ASDFGHJK", "ZXCVBNM," };
inline constexpr const char* defaultComputerKeyboardFuncPads = "9OL.";
extern std::string computerKeyboardRows[numComputerKeyboardRows];
extern std::string computerKeyboardFuncPads;

// The names of the computer keys that play pads, shown on the Controller Screen.
void buildKeyNames();
