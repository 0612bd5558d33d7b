#pragma once

#include <cstdint>

// Step entry: the step preview and the notes played from the key pads.

// When set, a key pressed on a held step with at most one note replaces it.
extern int oneNotePerStep;

void stopStepPreview();
void releaseKeyPadNotes();

// A note switched off by playback, a preview or the key pads: when it is not
// in the scale's note list it becomes the note that pad 47 auditions.
void rememberSwitchedOffNote (std::uint8_t note);
