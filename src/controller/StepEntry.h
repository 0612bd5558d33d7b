#pragma once

#include <cstdint>

// Step entry: the step preview and the notes played from the key pads.
void stopStepPreview();
void releaseKeyPadNotes();

// A note switched off by playback, a preview or the key pads: when it is not
// in the scale's note list it becomes the note that pad 47 auditions.
void rememberSwitchedOffNote (std::uint8_t note);
