#pragma once

#include "engine/SequenceData.h"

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

// The 28 keys of the key pads, seven to a row rising from the bottom row:
// keys 0-6 are pads 56-62, 7-13 pads 48-54, 14-20 pads 40-46, 21-27 pads 32-38.
constexpr int numKeys = 28;
constexpr std::uint8_t keyPad (int key) { return static_cast<std::uint8_t> (56 - 8 * (key / 7) + key % 7); }

// The key layout of each track: the note of each key, 255 without a note.
extern std::uint8_t keyNote[numTracks][numKeys];

// Sounding state of the key pads: the note of each key (slot 28: the
// audition pad), 255 for none, and 1 per note sounding from a key, an
// external key or the audition pad.
constexpr int auditionSlot = 28;
extern std::uint8_t keySlot[numKeys + 1];
extern int heldNote[128];

// 2 while a second step pad extends the selection, 3 after it was released
// with the first still down, 1 while the top-row pads set the step time; 0 otherwise.
extern std::uint8_t rangeFlag;

// A chromatic layout around one key is active.
extern int temporaryLayout;

// Pads 39 and 63 shifted the layout an octave up or down, and pad 39 keeps
// the selection as the deselect function; each lights its pad until release.
extern int octaveUpActive;
extern int octaveDownActive;
extern int deselectFlag;

// The step receiving a recorded chord, 255 for none.
extern std::uint8_t recordingStep;

// A note switched off by playback, a preview or the key pads: when it is not
// in the scale's note list it becomes the note that pad 47 auditions.
void rememberSwitchedOffNote (std::uint8_t note);

// Pad handlers of Main mode (and of the other modes where they reuse them).
// Events are PadEvent values; pads are logical pads, 255 for none.
void stepPadEvent (std::uint8_t pad, int event);
void keyEntry (std::uint8_t pad, std::uint8_t note, int event);
void keyAreaEvent (std::uint8_t pad, int event);

// Function-pad actions "Alt. Step Pad (Proceed)" / "(Stay)"; true when handled.
bool altStepPad (bool proceed, int event);

// Stops the current preview, then previews `step` (255 only stops); returns
// the step previewed before, or 255.
std::uint8_t startStepPreview (std::uint8_t step);

// Starts or ends the temporary chromatic key layout.
void setTemporaryLayout (bool on);

// Set while step-note entry is armed (Shift with a held step).
extern int entryArmed;

// Leaving Main mode: the key transposition offset and the step-record state
// go back to their resting values.
void resetStepRecordState();
