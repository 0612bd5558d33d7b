#pragma once

#include "engine/SequenceData.h"

#include <atomic>
#include <cstdint>

// Step entry: the step preview, the step pads, and the notes played from the
// key pads and an external keyboard.

// The 28 keys of the key pads, seven to a row rising from the bottom row:
// keys 0-6 are pads 56-62, 7-13 pads 48-54, 14-20 pads 40-46, 21-27 pads 32-38.
constexpr int numKeys = 28;
constexpr int keysPerRow = 7;
constexpr std::uint8_t keyPad (int key) { return static_cast<std::uint8_t> (56 - 8 * (key / keysPerRow) + key % keysPerRow); }

// The key of a key pad (pads 32-63 but the right-hand column), or 255.
std::uint8_t keyOfPad (std::uint8_t pad);

// Key slots 0..27 are the keys; slot 28 sounds the note pad 47 auditions.
constexpr int auditionSlot = 28;
constexpr std::uint8_t keyVelocity = 95;

// When set, a key pressed on a held step with at most one note replaces it.
extern int oneNotePerStep;

// Key layout of each track: the note of each key (255 none), its pitch class
// relative to the root (255 none), the key of each note (255 none), and the
// note the layout was last anchored on.
extern std::uint8_t keyNote[numTracks][numKeys];
extern std::uint8_t keyPitchClass[numTracks][numKeys];
extern std::uint8_t noteKey[numTracks][128];
extern std::uint8_t layoutBase[numTracks];

// Sounding notes of the key pads: the note each key slot sounds (255 none),
// and per note whether a key, an external key or the audition sounds it.
extern std::uint8_t keySlot[numKeys + 1];
extern int heldNote[128];
extern std::uint8_t lastKey;

extern int chordEntry;
extern int noteEntered;

// 0 none, 2 while a second step pad extends the selection, 3 after that pad
// was released with the first still down, 1 while the top-row pads edit the
// step time of the held steps.
extern std::uint8_t rangeFlag;

extern int temporaryLayout;
extern int octaveUpActive;
extern int octaveDownActive;
extern std::uint8_t lastProceedStep;

// Pad 39 deselected a held step in Main mode (lights the pad until release).
extern int deselectFlag;

void stopStepPreview();
void releaseKeyPadNotes();

// Where a note went: the destination and channel of its note-on, so that its
// note-off follows it even after the track's routing or channel changed.
struct NoteTarget
{
    int destination = 0;
    std::uint8_t channel = 0;
};
NoteTarget targetOfTrack (std::uint8_t track);

// Note-off for a note started earlier, to where its note-on went.
void stopNoteAt (const NoteTarget& target, std::uint8_t note);

// Clears the key-pad note slots and the held-note table (start-up).
void clearKeyPadNotes();

// Key layout of a track: kind 0 rebuild around the current base, 1 one row
// down, 2 one row up, 3 reset to the root in the octave of middle C.
bool buildKeyLayout (std::uint8_t kind, std::uint8_t track);

// The step receiving a recorded chord, 255 for none.
extern std::uint8_t recordingStep;

// Pad handlers of Main mode (and of the other modes where they reuse them).
// Events are PadEvent values; pads are logical pads, 255 for none.
void stepPadEvent (std::uint8_t pad, int event);
void keyEntry (std::uint8_t pad, std::uint8_t note, int event);
void keyAreaEvent (std::uint8_t pad, int event);

// Function-pad actions "Alt. Step Pad (Proceed)" / "(Stay)"; true when handled.
bool altStepPad (bool proceed, int event);

// The engine's block count and channel setters for the editors: a change
// that leaves the current block, or the channel, ends the step preview and
// the key notes first; a new block count of the current track clears the
// selection.
bool changeBlocks (std::uint8_t track, std::uint8_t blocks);
bool changeChannel (std::uint8_t track, int channel);

// Stops the current preview, then previews `step` (255 only stops); returns
// the step previewed before, or 255.
std::uint8_t startStepPreview (std::uint8_t step);

// Starts (key k = 0..28) or stops a key's note; k = 255 is an external key,
// and note 255 with k = 255 stops every key note.
void keyNoteOn (std::uint8_t key, std::uint8_t note, bool on);

// Whether any note sounds from the key pads, external keys or the audition.
bool anyKeyNoteSounding();

// A step stays held without its pad while step-note entry is armed or a
// block switch continues the selection: it previews only while a key is
// down. Called when a pad that may have been the last one holding it is released.
void stopPreviewOfUnheldStep();

// The key pads go back to Idle while keys may still sound (a layout change):
// a held step or a chord being recorded is let go and stops previewing.
void leaveKeysHeld();

// chordEntry for the step that has just become held (targetStep).
void decideChordEntry();

// A key note n pressed on the held step (targetStep): removes n when the step
// has it, else writes it and ties the rest of the selection; `pad` flashes
// amber when the step is skipped.
void enterNoteIntoHeldStep (std::uint8_t note, std::uint8_t pad);

// Starts or ends the temporary chromatic key layout.
void setTemporaryLayout (bool on);

// Set while step-note entry is armed (Shift with a held step).
extern int entryArmed;

// Leaving Main mode: the key transposition offset and the step-record state
// go back to their resting values.
void resetStepRecordState();
