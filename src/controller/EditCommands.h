#pragma once

#include <cstdint>

// Editing command settings: Command mode without an execute pad, and the
// paste filters (one bit per step item that is not pasted).
constexpr int numPasteFilters = 4;

extern int quickAction;
extern int pasteFilterOn;
inline constexpr std::uint16_t defaultPasteFilter[numPasteFilters] { 64, 65, 126, 0 };
extern std::uint16_t pasteFilter[numPasteFilters];

// Fills the four clipboards with default steps and marks them empty.
void clearClipboards();

// No command selected, paste filter 1 chosen.
void resetCommandSelection();
