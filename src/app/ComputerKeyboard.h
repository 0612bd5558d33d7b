#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

// The keys of the second to fourth row of the 32 pad keys and of the four
// function pads, as 8-bit text, one character per key.
constexpr int numComputerKeyboardRows = 3;
inline constexpr const char* defaultComputerKeyboardRows[numComputerKeyboardRows] { "QWERTYUI", "ASDFGHJK", "ZXCVBNM," };
inline constexpr const char* defaultComputerKeyboardFuncPads = "9OL.";
extern std::string computerKeyboardRows[numComputerKeyboardRows];
extern std::string computerKeyboardFuncPads;

// Fills the key-name table with the framework's key codes and builds the
// key assignment from the settings above; run again after a row changes.
void buildKeyNames();

// The key and focus callbacks shared by the main window and the Controller
// Screen. While a script has registered for the computer keys they go to it;
// otherwise keys play pads through the keyboard poll.
bool computerKeyPressed (const juce::KeyPress& key);
bool computerKeyStateChanged (bool isKeyDown);
// True when the script took the modifier change.
bool computerModifierKeysChanged (const juce::ModifierKeys& modifiers);
void computerKeyboardFocusLost();
