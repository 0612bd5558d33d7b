#pragma once

#include "engine/SequenceData.h"

#include <algorithm>
#include <cstdint>

// The note slots of one step.

inline int noteCount (const StepRecord& step)
{
    return static_cast<int> (std::count_if (std::begin (step.Note), std::end (step.Note),
                                            [] (std::uint8_t n) { return n != none; }));
}

inline bool holdsNote (const StepRecord& step, std::uint8_t note)
{
    return std::find (std::begin (step.Note), std::end (step.Note), note) != std::end (step.Note);
}

// Ascending, empty slots (255) last.
inline void sortNotes (StepRecord& step) { std::sort (std::begin (step.Note), std::end (step.Note)); }

// Writes the note into the first empty slot; false when the step is full.
inline bool addNote (StepRecord& step, std::uint8_t note)
{
    auto* slot = std::find (std::begin (step.Note), std::end (step.Note), none);
    if (slot == std::end (step.Note))
        return false;
    *slot = note;
    return true;
}

// Writes the note in place of the lowest note, or into the first empty slot
// of a step without notes.
inline void replaceLowestNote (StepRecord& step, std::uint8_t note)
{
    auto* lowest = std::min_element (std::begin (step.Note), std::end (step.Note));
    *lowest = note;
}

inline void removeNote (StepRecord& step, std::uint8_t note)
{
    std::replace (std::begin (step.Note), std::end (step.Note), note, none);
    sortNotes (step);
}
