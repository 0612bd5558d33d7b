#pragma once

// Editing commands: clipboards, the selected command and the paste filter.

// Fills the four clipboards with default steps and marks them empty.
void clearClipboards();

// No command selected, paste filter 1 chosen.
void resetCommandSelection();
