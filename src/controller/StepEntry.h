#pragma once

#include <cstdint>

// Step entry: the step preview and the notes played from the key pads.

// When set, a key pressed on a held step with at most one note replaces it.
extern int oneNotePerStep;

void stopStepPreview();
void releaseKeyPadNotes();

// Clears the key-pad note slots and the held-note table (start-up).
void clearKeyPadNotes();

// Key layout of a track: kind 0 rebuild around the current base, 1 one row
// down, 2 one row up, 3 reset to the root in the octave of middle C.
bool buildKeyLayout (std::uint8_t kind, std::uint8_t track);

// The step receiving a recorded chord, 255 for none.
extern std::uint8_t recordingStep;

// A note switched off by playback, a preview or the key pads: when it is not
// in the scale's note list it becomes the note that pad 47 auditions.
void rememberSwitchedOffNote (std::uint8_t note);
