#pragma once

#include "controller/input/PadInput.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The computer keyboard as a second controller: the names of the keys it
// uses, which key plays which pad, and the poll that turns key changes into
// pad events. Message thread only.

// The single-character key names, which are also the characters a row
// setting may hold; each stands for the key of its own (upper-case) code.
inline constexpr std::string_view keyCharacters = "1234567890QWERTYUIOPASDFGHJKLZXCVBNM,.+/-;[]";

// The names of the other keys of the key-name table.
inline constexpr std::array<std::string_view, 27> specialKeyNames {
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "SPC", "ESC", "RET", "TAB", "DEL", "BS", "INS",
    "UP", "DN", "LFT", "RGT", "PUP", "PDN", "HM", "END"
};

constexpr int numKeyNames = static_cast<int> (keyCharacters.size() + specialKeyNames.size());

// Entry i of the key-name table: the characters first, then the other names.
std::string_view keyName (int index);

// The framework's key code of each entry of the key-name table; 0 (never
// down) until the application fills it in.
extern int keyNameCode[numKeyNames];

// The code of a key name; a name that is not in the table has code 0.
int keyCode (std::string_view name);

// The keys of pads 64 to 74: the top row, "Play", "Shift" and "Loop".
constexpr int numFixedPadKeys = 11;
inline constexpr std::array<std::string_view, numFixedPadKeys> fixedPadKeyNames {
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "RET", "DEL", "TAB"
};

// The 32 keys (entry i plays pad base + i) and the keys of the four function
// pads, one character each.
constexpr int numPadKeys = 32;
extern char padKeyCharacter[numPadKeys];
extern char funcPadKeyCharacter[numFuncPads];

// Builds the key assignment from the settings: the 32 keys are the first 32
// characters of "12345678" and the 2nd, 3rd and 4th row in order, the
// function-pad keys the first four characters of `funcPads`. Where the text
// runs short, the entries past its end keep the characters they had.
constexpr int numKeyRows = 3;
void buildKeyAssignment (const std::string (&rows)[numKeyRows], const std::string& funcPads);

// Whether the key with a framework key code is down now.
using KeyStateReader = std::function<bool (int code)>;

// The keyboard poll, run on every key state change: each assigned key acts
// on the edges of its state since the previous poll.
void pollComputerKeyboard (const KeyStateReader& isKeyDown);

// Forgets the key states of the previous poll: every key counts as up.
void clearKeyStates();
