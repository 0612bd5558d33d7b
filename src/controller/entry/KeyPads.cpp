/*
 * Turns key-pad presses, external notes and the key-area pads into sounding notes, step entry and
 * layout changes for the active track. Each key slot (the audition slot included) and each
 * external note keeps its note, its destination and whether the audio cycle started it, so a
 * release stops the same note where it went. editState moves between Idle, KeysHeld and StepsHeld:
 * keys sound unless steps are held, in which case they enter their notes instead.
 */
#include "controller/entry/StepEntry.h"

#include "controller/commands/EditCommands.h"
#include "controller/input/LiveKeys.h"
#include "controller/input/PadInput.h"
#include "engine/Scales.h"
#include "controller/commands/SelectionWalk.h"
#include "engine/OutputRouting.h"

#include <algorithm>

std::uint8_t keySlot[numKeys + 1] { 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255 };
// 1 while any key slot or external key still sounds that note.
int heldNote[128] {};
std::uint8_t lastKey = none;
int octaveUpActive = 0;
int octaveDownActive = 0;
int deselectFlag = 0;

namespace
{
constexpr std::uint8_t noteOnStatus = 0x90;
constexpr std::uint8_t octaveUpPad = 39;
constexpr std::uint8_t auditionPad = 47;
constexpr std::uint8_t muteTiePad = 55;
constexpr std::uint8_t octaveDownPad = 63;

// Where each sounding key note went: per key slot, and per note for the keys
// of an external keyboard.
NoteTarget slotTarget[numKeys + 1];
// Kept from the note-on, so the note-off goes to the same destination and channel even if the
// track or routing changes.
NoteTarget externalTarget[128];
bool externalSounding[128] {};
// Notes the audio cycle started (and ends at their release): nothing is sent
// for them here.
bool slotByCycle[numKeys + 1] {};
bool externalByCycle[128] {};

// A note started by the audio cycle is only recorded as switched off; otherwise a note-off is
// sent. The flag is cleared either way.
void stopNoteUnlessByCycle (const NoteTarget& target, std::uint8_t note, bool& byCycle)
{
    if (byCycle)
        rememberSwitchedOffNote (note);
    else
        stopNoteAt (target, note);
    byCycle = false;
}

bool soundsElsewhere (std::uint8_t note)
{
    // Called after the stopped note is cleared, so only other holders of the note count.
    for (const auto slotNote : keySlot)
        if (slotNote == note)
            return true;
    return externalSounding[note];
}

void stopSlot (int k)
{
    const std::uint8_t note = keySlot[k];
    if (note == none)
        return;
    keySlot[k] = none;
    stopNoteUnlessByCycle (slotTarget[k], note, slotByCycle[k]);
    heldNote[note] = soundsElsewhere (note) ? 1 : 0;
}

void stopExternal (std::uint8_t note)
{
    if (! externalSounding[note])
        return;
    externalSounding[note] = false;
    stopNoteUnlessByCycle (externalTarget[note], note, externalByCycle[note]);
    heldNote[note] = soundsElsewhere (note) ? 1 : 0;
}

// Nothing sounds from the keys any more: KeysHeld ends, or, when a chord was
// recorded meanwhile, the recorded step becomes the held step.
void endKeysHeldIfSilent()
{
    if (editState != KeysHeld || anyKeyNoteSounding())
        return;
    if (recordingStep == none)
    {
        editState = Idle;
        return;
    }
    // The recorded step becomes the target and both the anchor and end of the selection before
    // decideChordEntry runs.
    editState = StepsHeld;
    targetStep = recordingStep;
    selectionAnchor = recordingStep;
    selectionEnd = recordingStep;
    decideChordEntry();
    recordingStep = none;
}

// While a paste is armed with the paste filter on, pads 39, 47, 55 and 63
// choose paste filters 1 to 4.
bool choosesPasteFilter (std::uint8_t index)
{
    // Otherwise the pad keeps its own function.
    if (pasteFilterOn == 0 || pastePreview (PasteOp::IsArmed, 0, 0) == 0)
        return false;
    choosePasteFilter (index);
    return true;
}

void octaveUpPress()
{
    if (choosesPasteFilter (0))
        return;
    // With keys sounding, the layout moves a row up; octaveUpActive is 1 only if the layout
    // changed.
    if (anyKeyNoteSounding())
    {
        octaveUpActive = buildKeyLayout (2, actvTrk) ? 1 : 0;
        leaveKeysHeld();
        return;
    }
    if (editState != StepsHeld)
        return;
    // With steps held, an armed note entry is cancelled; otherwise the steps are let go and
    // deselectFlag stays 1 until release.
    if (entryArmed != 0)
    {
        cancelStepNoteEntry();
        return;
    }
    stopStepPreview();
    editState = Idle;
    noteEntered = 0;
    rangeFlag = 0;
    deselectFlag = 1;
}

void octaveDownPress()
{
    if (choosesPasteFilter (3))
        return;
    if (anyKeyNoteSounding())
    {
        octaveDownActive = buildKeyLayout (1, actvTrk) ? 1 : 0;
        leaveKeysHeld();
    }
}

void auditionPress()
{
    if (choosesPasteFilter (1))
        return;
    if (editState == StepsHeld)
    {
        const std::uint8_t note = lastNote.load (std::memory_order_relaxed);
        // The last played note goes into the held step, except while the temporary layout is shown
        // or when no note was played.
        if (temporaryLayout == 0 && note != none)
            enterNoteIntoHeldStep (note, auditionPad);
        return;
    }
    if (anyKeyNoteSounding() || temporaryLayout != 0)
    {
        setTemporaryLayout (true);
        return;
    }
    if (editState != Idle)
        return;
    // Only from Idle: the last note sounds on the audition slot and KeysHeld starts with no
    // recorded step.
    keyNoteOn (auditionSlot, lastNote.load (std::memory_order_relaxed), true);
    editState = KeysHeld;
    recordingStep = none;
}

void auditionRelease()
{
    keyNoteOn (auditionSlot, none, false);
    endKeysHeldIfSilent();
    stopPreviewOfUnheldStep();
}

// MUTE/TIE over the selection: OFF becomes TIE, ON becomes MUTE (TIE while
// "Shift" is down), MUTE and TIE are cleared; skipped steps stay as they are.
void toggleMuteTie()
{
    if (editState != StepsHeld)
        return;
    const std::uint8_t track = actvTrk;
    const int n = selectionSize();
    for (int i = 0; i < n; ++i)
    {
        StepRecord& record = steps[track][selectionStep (i)];
        switch (getStepStatus (track, selectionStep (i)))
        {
            case StepStatus::Off: record.MuteTie = muteTieTie; break;
            case StepStatus::On: record.MuteTie = padDown[shiftPad] != 0 ? muteTieTie : muteTieMute; break;
            case StepStatus::Mute:
            case StepStatus::Tie: record.MuteTie = muteTieNone; break;
            case StepStatus::Skip: break;
        }
    }
}

void tieSelection()
{
    if (editState != StepsHeld)
        return;
    const std::uint8_t track = actvTrk;
    const int n = selectionSize();
    // Every step but a skipped one becomes a tie, whatever its status.
    for (int i = 0; i < n; ++i)
        if (getStepStatus (track, selectionStep (i)) != StepStatus::Skip)
            steps[track][selectionStep (i)].MuteTie = muteTieTie;
}
} // namespace

std::uint8_t keyOfPad (std::uint8_t pad)
{
    if (pad < firstKeyPad || pad >= firstKeyPad + 32 || pad % 8 == 7)
        return none;
    // Example: row 3 with pad % 8 equal to 2 gives key 2; row 0 with pad % 8 equal to 0 gives key
    // 3 * keysPerRow.
    const int row = (pad - firstKeyPad) / 8; // 0 is the top key row
    return static_cast<std::uint8_t> ((3 - row) * keysPerRow + pad % 8);
}

NoteTarget targetOfTrack (std::uint8_t track)
{
    return { routing[track].load (std::memory_order_relaxed), trackChannel[track] };
}

void stopNoteAt (const NoteTarget& target, std::uint8_t note)
{
    // Velocity 0 makes the note-on a note-off.
    sendToDestination (target.destination, target.channel, noteOnStatus, note, 0);
    rememberSwitchedOffNote (note);
}

void keyNoteOn (std::uint8_t key, std::uint8_t note, bool on)
{
    if (! on)
    {
        // A key slot stops its stored note; a higher key with note none releases all key notes;
        // otherwise the external note stops.
        if (key <= auditionSlot)
            stopSlot (key);
        else if (note == none)
            releaseKeyPadNotes();
        else if (note < 128)
            stopExternal (note);
        return;
    }

    if (note > 127)
        return;
    // Taken once, so the release later follows the same path.
    const bool byCycle = messageSoundedInCycle();
    if (key <= auditionSlot)
    {
        stopSlot (key);
        keySlot[key] = note;
        slotTarget[key] = targetOfTrack (actvTrk);
        slotByCycle[key] = byCycle;
    }
    else
    {
        stopExternal (note);
        externalTarget[note] = targetOfTrack (actvTrk);
        externalSounding[note] = true;
        externalByCycle[note] = byCycle;
    }
    heldNote[note] = 1;
    // Notes the audio cycle started are marked held but not sent again.
    if (! byCycle)
        startNote (note, keyVelocity, actvTrk);
}

bool anyKeyNoteSounding()
{
    for (const auto note : keySlot)
        if (note != none)
            return true;
    for (const bool sounding : externalSounding)
        if (sounding)
            return true;
    return false;
}

void releaseKeyPadNotes()
{
    for (int k = 0; k <= auditionSlot; ++k)
        stopSlot (k);
    for (int note = 0; note < 128; ++note)
        stopExternal (static_cast<std::uint8_t> (note));
}

// Unlike releaseKeyPadNotes, this forgets every note without sending note-offs.
void clearKeyPadNotes()
{
    for (auto& note : keySlot)
        note = none;
    for (auto& sounding : externalSounding)
        sounding = false;
    std::fill (std::begin (slotByCycle), std::end (slotByCycle), false);
    std::fill (std::begin (externalByCycle), std::end (externalByCycle), false);
    for (auto& held : heldNote)
        held = 0;
    lastKey = none;
    lastNote.store (none, std::memory_order_relaxed);
}

void keyEntry (std::uint8_t pad, std::uint8_t note, int event)
{
    std::uint8_t key = none;
    if (pad != none)
    {
        // Pads outside the key grid are ignored; external notes (pad none) must be 0..127.
        key = keyOfPad (pad);
        if (key == none)
            return;
        note = keyNote[actvTrk][key];
    }
    else if (note > 127)
    {
        return;
    }

    if (event == Release)
    {
        keyNoteOn (key, note, false);
        lastKey = none;
        endKeysHeldIfSilent();
        stopPreviewOfUnheldStep();
        return;
    }
    if (event != Press)
        return;

    // Held steps take the note, and the note does not sound.
    if (editState == StepsHeld)
    {
        enterNoteIntoHeldStep (note, pad);
        return;
    }
    keyNoteOn (key, note, true);
    lastKey = key;
    if (editState == Idle)
    {
        editState = KeysHeld;
        recordingStep = none;
    }
}

void keyAreaEvent (std::uint8_t pad, int event)
{
    switch (pad)
    {
        // Releasing pad 39 clears its deselect flag as well as its octave flag.
        case octaveUpPad:
            if (event == Press)
                octaveUpPress();
            else if (event == Release)
                octaveUpActive = deselectFlag = 0;
            return;
        case octaveDownPad:
            if (event == Press)
                octaveDownPress();
            else if (event == Release)
                octaveDownActive = 0;
            return;
        case auditionPad:
            if (event == Press)
                auditionPress();
            else if (event == Release)
                auditionRelease();
            return;
        // A press chooses paste filter index 2 when a paste is armed, else toggles MUTE/TIE; a
        // hold ties the selection.
        case muteTiePad:
            if (event == Press && ! choosesPasteFilter (2))
                toggleMuteTie();
            else if (event == Hold)
                tieSelection();
            return;
        default:
            return;
    }
}
