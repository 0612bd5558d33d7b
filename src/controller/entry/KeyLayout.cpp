/*
 * Builds each track's key-pad note layout from the scale note list, and a temporary chromatic
 * layout around the last key pressed. assignKeys rewrites keyNote, keyPitchClass (the pitch class
 * relative to the root) and the reverse table noteKey together. setTemporaryLayout saves one
 * track's normal layout on switch-on and restores it on switch-off, which buildKeyLayout always
 * asks for first.
 */
#include "controller/entry/StepEntry.h"

#include "controller/input/PadInput.h"
#include "engine/Scales.h"

#include <algorithm>
#include <iterator>

std::uint8_t keyNote[numTracks][numKeys] {};
std::uint8_t keyPitchClass[numTracks][numKeys] {};
std::uint8_t noteKey[numTracks][128] {};
std::uint8_t layoutBase[numTracks] {};
int temporaryLayout = 0;

namespace
{
constexpr int firstKeyOfSecondRow = keysPerRow;
constexpr int rowsAboveTheAnchorRow = 3 * keysPerRow;

// The normal layout, kept while the temporary chromatic layout is shown.
struct SavedLayout
{
    std::uint8_t track = none;
    std::uint8_t note[numKeys] {};
    std::uint8_t pitchClass[numKeys] {};
};

SavedLayout saved;

std::uint8_t pitchClassOf (std::uint8_t note)
{
    if (note == none)
        return none;
    // Adding pitchClasses keeps the result non-negative for notes below the root.
    return static_cast<std::uint8_t> ((note - root.load (std::memory_order_relaxed) + pitchClasses) % pitchClasses);
}

void indexNotes (std::uint8_t track)
{
    // Where keys share a note, the highest key index wins.
    std::fill (std::begin (noteKey[track]), std::end (noteKey[track]), none);
    for (int k = 0; k < numKeys; ++k)
        if (keyNote[track][k] != none)
            noteKey[track][keyNote[track][k]] = static_cast<std::uint8_t> (k);
}

void assignKeys (std::uint8_t track, const std::uint8_t* notes)
{
    for (int k = 0; k < numKeys; ++k)
    {
        keyNote[track][k] = notes[k];
        keyPitchClass[track][k] = pitchClassOf (notes[k]);
    }
    indexNotes (track);
}

int scaleNoteCount()
{
    return static_cast<int> (std::find (std::begin (scaleNoteList), std::end (scaleNoteList), none) - std::begin (scaleNoteList));
}

bool scaleIsChromatic()
{
    const int type = scale.load (std::memory_order_relaxed);
    for (int pc = 0; pc < pitchClasses; ++pc)
        if (! inScale (type, pc))
            return false;
    return true;
}

// The note the layout is anchored on: key 7's note, or 0 for an empty
// layout and 127 when only key 7 has no note.
int currentBase (std::uint8_t track)
{
    const std::uint8_t anchor = keyNote[track][firstKeyOfSecondRow];
    if (anchor != none)
        return anchor;
    const bool empty = std::all_of (std::begin (keyNote[track]), std::end (keyNote[track]),
                                    [] (std::uint8_t n) { return n == none; });
    return empty ? 0 : 127;
}
} // namespace

bool buildKeyLayout (std::uint8_t kind, std::uint8_t track)
{
    if (track >= numTracks || kind > 3)
        return false;
    setTemporaryLayout (false);

    const int rootNote = root.load (std::memory_order_relaxed);
    int base = kind == 3 ? rootNote + 60 : currentBase (track);
    if (kind == 0 || kind == 3)
    {
        buildScaleNoteList();
        // Example: root 2, base 64 gives 2 + 60 = 62.
        base = rootNote + 12 * (base / 12);
    }

    const int count = scaleNoteCount();
    int j = 0;
    // j becomes the first scale note at or above base, or the last one when all lie below.
    while (j < count && scaleNoteList[j] < base)
        ++j;
    if (j == count)
        j = count - 1;

    if (kind == 1)
    {
        // Kind 1 moves down a row and kind 2 up a row, each refused when too few scale notes lie
        // on that side.
        if (j < firstKeyOfSecondRow + 1)
            return false;
        j -= keysPerRow;
    }
    else if (kind == 2)
    {
        if (count - 1 - j < rowsAboveTheAnchorRow)
            return false;
        j += keysPerRow;
    }

    std::uint8_t notes[numKeys];
    for (int k = 0; k < numKeys; ++k)
    {
        // Key firstKeyOfSecondRow gets scaleNoteList[j] and earlier keys the notes below it;
        // indices outside the list leave keys empty.
        const int index = j + k - firstKeyOfSecondRow;
        notes[k] = index >= 0 && index < count ? scaleNoteList[index] : none;
    }
    // The comparison comes before assignKeys overwrites keyNote, so the result tells whether any
    // key changed.
    const bool changed = ! std::equal (std::begin (notes), std::end (notes), std::begin (keyNote[track]));
    assignKeys (track, notes);
    layoutBase[track] = static_cast<std::uint8_t> (std::min (base, 127));
    return changed;
}

void setTemporaryLayout (bool on)
{
    if (! on)
    {
        if (temporaryLayout == 0)
            return;
        if (saved.track < numTracks)
        {
            std::copy (std::begin (saved.note), std::end (saved.note), std::begin (keyNote[saved.track]));
            std::copy (std::begin (saved.pitchClass), std::end (saved.pitchClass), std::begin (keyPitchClass[saved.track]));
            indexNotes (saved.track);
        }
        saved.track = none;
        temporaryLayout = 0;
        if (editState == KeysHeld)
            leaveKeysHeld();
        return;
    }

    const std::uint8_t track = actvTrk;
    // Refused without a valid last key, when the scale holds every pitch class, or when the last
    // key has no note.
    if (lastKey >= numKeys || scaleIsChromatic() || keyNote[track][lastKey] == none)
        return;
    if (temporaryLayout != 0 && saved.track != track)
        setTemporaryLayout (false);

    const int held = keyNote[track][lastKey];
    // Saved only on the first switch-on, so repeated calls never save a chromatic layout as the
    // normal one.
    if (temporaryLayout == 0)
    {
        saved.track = track;
        std::copy (std::begin (keyNote[track]), std::end (keyNote[track]), std::begin (saved.note));
        std::copy (std::begin (keyPitchClass[track]), std::end (keyPitchClass[track]), std::begin (saved.pitchClass));
    }

    std::uint8_t notes[numKeys];
    for (int k = 0; k < numKeys; ++k)
    {
        // The last key keeps its note and its neighbours step by semitones: note 60 on key 3 puts
        // 57 on key 0.
        const int note = held + k - lastKey;
        notes[k] = note >= 0 && note <= 127 ? static_cast<std::uint8_t> (note) : none;
    }
    assignKeys (track, notes);
    temporaryLayout = 1;
}
