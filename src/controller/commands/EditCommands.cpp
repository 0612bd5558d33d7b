/*
 * Carries out the Command-mode edits on the active track's selection (copy, cut, paste, ripple
 * remove and insert, transpose, rotate, reverse) and keeps the clipboards and paste filters they
 * use. Each edit walks the selection through selectionSize and selectionStep and reads or writes
 * steps[actvTrk]. Paste and the ripple commands use clipboard 0 only. Rotate and transpose leave
 * the selection in place; the others end it, except a copy asked to keep it. The walked buffer is
 * scratch space shared by rotate, reverse and ripple insert.
 */
#include "controller/commands/EditCommands.h"

#include "controller/leds/LedFeedback.h"
#include "controller/commands/SelectionWalk.h"
#include "controller/entry/StepEntry.h"
#include "controller/entry/StepNotes.h"

#include <algorithm>
#include <iterator>

int quickAction = 0;
int pasteFilterOn = 0;
std::uint16_t pasteFilter[numPasteFilters] { defaultPasteFilter[0], defaultPasteFilter[1], defaultPasteFilter[2], defaultPasteFilter[3] };
std::uint8_t pasteFilterIndex = 0;
// Steps are packed from index 0, and only the first clipCount entries are valid, 0 meaning empty.
StepRecord clipboard[numClipboards][numSteps] {};
std::uint8_t clipCount[numClipboards] {};

namespace
{
// The walked selection of the current track, copied aside.
StepRecord walked[numSteps];

// Callers rewrite the track from this copy, so no step is overwritten before it is read; walked[i]
// is selection step i.
int copyWalkAside()
{
    const int n = selectionSize();
    for (int i = 0; i < n; ++i)
        walked[i] = steps[actvTrk][selectionStep (i)];
    return n;
}

void copyIntoClipboard (std::uint8_t clip, int n)
{
    for (int i = 0; i < n; ++i)
        clipboard[clip][i] = steps[actvTrk][selectionStep (i)];
    clipCount[clip] = static_cast<std::uint8_t> (n);
}

bool isTie (const StepRecord& step) { return step.MuteTie == muteTieTie && step.Skip == 0; }

// The steps after the range move forward over it; fresh steps fill the tail.
void closeGap (std::uint8_t track, int anchor, int n)
{
    // Going forward is needed, since step i reads step i + n before that step is overwritten.
    // Example: length 8, anchor 2, n 3: steps 2-4 take old steps 5-7, and steps 5-7 become default
    // steps.
    const int length = trackLength();
    for (int i = anchor; i < length; ++i)
        steps[track][i] = i + n < length ? steps[track][i + n] : makeDefaultStep (static_cast<std::uint8_t> (i));
}

// Reverse keeps tied notes attached to their head: the head becomes the tie
// and the last step of the tie receives the head's notes.
void moveTiesToTheirOtherEnd (int n)
{
    bool carrying = false;
    std::uint8_t chord[notesPerStep] {};
    for (int i = 0; i + 1 < n; ++i)
    {
        StepRecord& step = walked[i];
        const bool nextIsTie = isTie (walked[i + 1]);
        // Example: A with notes, tie, tie, B gives tie, tie, A's notes, B, which reverses to B, A,
        // tie, tie; a tie with no head in the selection loses its tie.
        if (noteCount (step) > 0 && step.MuteTie == muteTieNone && step.Skip == 0 && nextIsTie)
        {
            step.MuteTie = muteTieTie;
            std::copy (std::begin (step.Note), std::end (step.Note), std::begin (chord));
            carrying = true;
        }
        else if (isTie (step) && ! carrying)
        {
            step.MuteTie = muteTieNone;
        }
        else if (isTie (step) && ! nextIsTie)
        {
            std::copy (std::begin (chord), std::end (chord), std::begin (step.Note));
            step.MuteTie = muteTieNone;
            carrying = false;
        }
    }
    // The loop stops before the last step, so a tie there ends here, taking the carried notes if
    // its head was seen.
    StepRecord& last = walked[n - 1];
    if (isTie (last))
    {
        if (carrying)
            std::copy (std::begin (chord), std::end (chord), std::begin (last.Note));
        last.MuteTie = muteTieNone;
    }
}
} // namespace

void clearClipboards()
{
    for (std::uint8_t clip = 0; clip < numClipboards; ++clip)
    {
        for (std::uint8_t i = 0; i < numSteps; ++i)
            clipboard[clip][i] = makeDefaultStep (i);
        clipCount[clip] = 0;
    }
}

void choosePasteFilter (std::uint8_t index)
{
    if (pasteFilterOn != 0 && index < numPasteFilters)
        pasteFilterIndex = index;
}

std::uint16_t pasteFilterInForce()
{
    // With the filter off the choice falls back to filter 0, and the modulo keeps the index inside
    // the table.
    if (pasteFilterOn == 0)
        pasteFilterIndex = 0;
    return pasteFilter[pasteFilterIndex % numPasteFilters];
}

void pasteThroughFilter (StepRecord& target, const StepRecord& source, std::uint16_t filter)
{
    // Example: filter 12 (the gate time and velocity bits) keeps the target's gate time, ratchet,
    // velocity and probability and takes every other item from source.
    const StepRecord kept = target;
    target = source;
    if ((filter & filterNotes) != 0)
        std::copy (std::begin (kept.Note), std::end (kept.Note), std::begin (target.Note));
    if ((filter & filterMagnification) != 0)
    {
        target.StepTimeMagNum = kept.StepTimeMagNum;
        target.StepTimeMagDen = kept.StepTimeMagDen;
    }
    // The probability goes with the velocity and the ratchet with the gate
    // time: how loud and how often, how long and how many strikes.
    if ((filter & filterGateTime) != 0)
    {
        target.GateTime = kept.GateTime;
        target.Ratchet = kept.Ratchet;
    }
    if ((filter & filterVelocity) != 0)
    {
        target.Velocity = kept.Velocity;
        target.Probability = kept.Probability;
    }
    if ((filter & filterMuteTie) != 0)
        target.MuteTie = kept.MuteTie;
    if ((filter & filterSkip) != 0)
        target.Skip = kept.Skip;
    if ((filter & filterSwingResponse) != 0)
    {
        target.SwingResOn = kept.SwingResOn;
        target.SwingResLengthen = kept.SwingResLengthen;
    }
}

int copySelection (std::uint8_t clip, bool keepSelection)
{
    const int n = selectionSize();
    if (n == 0 || clip >= numClipboards)
        return 0;
    copyIntoClipboard (clip, n);
    if (! keepSelection)
        endSelection();
    return 1;
}

int cutSelection (std::uint8_t clip, bool toClipboard)
{
    const int n = selectionSize();
    if (n == 0 || clip >= numClipboards)
        return 0;
    stopStepPreview();
    if (toClipboard)
        copyIntoClipboard (clip, n);
    for (int i = 0; i < n; ++i)
        steps[actvTrk][selectionStep (i)] = makeDefaultStep (selectionStep (i));
    endSelection();
    return 1;
}

int pasteIntoSelection()
{
    const int n = selectionSize();
    const int count = clipCount[0];
    if (n == 0 || count == 0)
        return 0;
    stopStepPreview();
    const std::uint16_t filter = pasteFilterInForce();
    for (int i = 0; i < n; ++i)
        pasteThroughFilter (steps[actvTrk][selectionStep (i)], clipboard[0][i % count], filter);
    endSelection();
    return 1;
}

int rippleRemove (bool toClipboard)
{
    const int n = selectionSize();
    // Refusing a wrapping selection makes the removed steps the contiguous run from
    // selectionAnchor that closeGap expects.
    if (n == 0 || selectionWraps())
        return 0;
    stopStepPreview();
    if (toClipboard)
        copyIntoClipboard (0, n);
    closeGap (actvTrk, selectionAnchor, n);
    endSelection();
    return 1;
}

int rippleInsert (bool fromClipboard)
{
    const int n = selectionSize();
    const int count = clipCount[0];
    if (n == 0 || selectionWraps() || (fromClipboard && count == 0))
        return 0;
    stopStepPreview();

    const std::uint8_t track = actvTrk;
    const int anchor = selectionAnchor;
    const int length = trackLength();
    // The track is built in walked because shifting later steps in place would overwrite them
    // before they are read. Example: length 8, anchor 2, n 2: positions 2-3 take new steps, 4-7
    // take old steps 2-5, and old steps 6-7 drop off.
    for (int p = anchor; p < length; ++p)
    {
        if (p < anchor + n)
            walked[p] = fromClipboard ? clipboard[0][(p - anchor) % count] : makeDefaultStep (static_cast<std::uint8_t> (p));
        else
            walked[p] = steps[track][p - n];
    }
    std::copy (walked + anchor, walked + length, steps[track] + anchor);
    endSelection();
    return 1;
}

int transposeSelection (int semitones)
{
    const int n = selectionSize();
    if (n == 0)
        return 0;

    // Every note is checked before any changes: one note leaving 0..127, or no notes at all,
    // refuses the whole transposition.
    bool anyNote = false;
    for (int i = 0; i < n; ++i)
        for (const auto note : steps[actvTrk][selectionStep (i)].Note)
        {
            if (note == none)
                continue;
            anyNote = true;
            if (note + semitones < 0 || note + semitones > 127)
                return 0;
        }
    if (! anyNote)
        return 0;

    const std::uint8_t previewed = startStepPreview (none);
    for (int i = 0; i < n; ++i)
        for (auto& note : steps[actvTrk][selectionStep (i)].Note)
            if (note != none)
                note = static_cast<std::uint8_t> (note + semitones);
    transposeTotal = static_cast<std::int16_t> (transposeTotal + semitones);
    if (previewed != none)
        startStepPreview (previewed);
    return 1;
}

int rotateSelection (int amount)
{
    const int n = copyWalkAside();
    if (n == 0)
        return 0;
    stopStepPreview();
    // Example: n 5, amount -1 gives r 4, so step 0 takes old step 4 and the others move one place
    // later; amount 1 moves each step one place earlier.
    const int r = ((amount % n) + n) % n;
    for (int j = 0; j < n; ++j)
        steps[actvTrk][selectionStep (j)] = walked[(r + j) % n];
    return 1;
}

int reverseSelection()
{
    const int n = selectionSize();
    // A selection of the whole track is refused.
    if (n == 0 || n == trackLength())
        return 0;
    copyWalkAside();
    stopStepPreview();
    if (n >= 2)
        moveTiesToTheirOtherEnd (n);
    for (int j = 0; j < n; ++j)
        steps[actvTrk][selectionStep (j)] = walked[n - 1 - j];
    endSelection();
    return 1;
}
