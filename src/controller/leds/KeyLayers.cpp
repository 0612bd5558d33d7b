// The key layers (held keys, notes of the current step, notes playing), the
// key pads drawn from them and the indicator pads of the key area.

#include "controller/profiles/ControllerProfiles.h"
#include "controller/commands/EditCommands.h"
#include "controller/leds/LedFeedback.h"
#include "controller/leds/LedPieces.h"
#include "engine/Scales.h"
#include "controller/entry/StepEntry.h"
#include "engine/Playback.h"

#include <algorithm>
#include <array>

namespace
{
// One colour per key for each source; layeredKeyColour stacks them held, then step note, then
// playing, with the later layer winning.
LedCell heldKeyLayer[numKeys] {};
LedCell stepNoteLayer[numKeys] {};
LedCell playingLayer[numKeys] {};

// What the step now playing holds outside the keys, and whether it is tied.
std::atomic<bool> playingBelow { false };
std::atomic<bool> playingAbove { false };
std::atomic<bool> playingBetween { false };
std::atomic<bool> playingTied { false };

// The four indicator pads are column 7 of four consecutive eight-pad rows. indicatorPads keeps
// them in this order, so pasteFilterIndex picks which one lights.
constexpr std::uint8_t octaveUpPad = 39;
constexpr std::uint8_t auditionPad = 47;
constexpr std::uint8_t tiePad = 55;
constexpr std::uint8_t octaveDownPad = 63;
constexpr std::array<std::uint8_t, numPasteFilters> indicatorPads { octaveUpPad, auditionPad, tiePad, octaveDownPad };
// Lit Amber by drawMainKeyPads when the selected range length has a remainder.
constexpr std::uint8_t fractionPad = 62;

enum class KeyPlace { NoKeys, Below, Above, OnKey, Between };

// Where a note lies on a track's key layout.
KeyPlace placeOnKeys (std::uint8_t track, std::uint8_t note)
{
    // Both bounds start outside 0..127 so that the first used key replaces them. If highest is
    // still -1 after the loop, no key holds a note.
    int lowest = 128;
    int highest = -1;
    bool onKey = false;
    for (const auto keyNoteOf : keyNote[track])
    {
        if (keyNoteOf == none)
            continue;
        lowest = std::min (lowest, static_cast<int> (keyNoteOf));
        highest = std::max (highest, static_cast<int> (keyNoteOf));
        onKey = onKey || keyNoteOf == note;
    }
    // Example: with keys holding 60, 62 and 64, note 58 is Below, 66 is Above, 62 is OnKey and 61
    // is Between.
    if (highest < 0)
        return KeyPlace::NoKeys;
    if (note < lowest)
        return KeyPlace::Below;
    if (note > highest)
        return KeyPlace::Above;
    return onKey ? KeyPlace::OnKey : KeyPlace::Between;
}

bool outsideScale (std::uint8_t note)
{
    // Adding pitchClasses before subtracting root keeps the value non-negative: with 12 classes,
    // root 5 and note 2 give (2 + 12 - 5) % 12 = 9.
    return ! inScale (scale, (note + pitchClasses - root) % pitchClasses);
}

struct CurrentStepNotes
{
    bool above = false;
    bool below = false;
    bool outsideScale = false;
};

CurrentStepNotes currentStepNotes (std::uint8_t track)
{
    CurrentStepNotes found;
    // A targetStep out of range (for example none) means no step to look at, so all three flags
    // stay false.
    if (targetStep >= numSteps)
        return found;
    for (const auto note : steps[track][targetStep].Note)
    {
        if (note == none)
            continue;
        const KeyPlace place = placeOnKeys (track, note);
        found.above = found.above || place == KeyPlace::Above;
        found.below = found.below || place == KeyPlace::Below;
        found.outsideScale = found.outsideScale || outsideScale (note);
    }
    return found;
}

bool anyHeldNoteOutsideScale()
{
    for (int note = 0; note < 128; ++note)
        if (heldNote[note] != 0 && outsideScale (static_cast<std::uint8_t> (note)))
            return true;
    return false;
}

bool playbackShows (const std::atomic<bool>& flag)
{
    // Flags left set after playback stops are hidden, because the playing check comes first.
    return playing.load (std::memory_order_relaxed) != 0 && flag.load (std::memory_order_relaxed);
}

void fillIndicatorPads()
{
    const std::uint8_t track = actvTrk;
    const CurrentStepNotes notes = currentStepNotes (track);
    LedCell* indicators = extraLayer[MainMode];

    // For each pad, the first matching condition wins. Octave up shows Green while it is active,
    // even when the step has notes above the keys.
    if (octaveUpActive != 0 || deselectFlag != 0)
        indicators[octaveUpPad] = Green;
    else if (notes.above)
        indicators[octaveUpPad] = Amber;
    else if (padDown[octaveUpPad] != 0 || playbackShows (playingAbove))
        indicators[octaveUpPad] = Red;
    else
        indicators[octaveUpPad] = Off;

    // Amber for step notes outside the scale outranks the Green for held notes or an audition
    // slot.
    if (notes.outsideScale)
        indicators[auditionPad] = Amber;
    else if (anyHeldNoteOutsideScale() || keySlot[auditionSlot] != none)
        indicators[auditionPad] = Green;
    else if (padDown[auditionPad] != 0 || playbackShows (playingBetween))
        indicators[auditionPad] = Red;
    else if (temporaryLayout != 0)
        indicators[auditionPad] = Green;
    else
        indicators[auditionPad] = Off;

    const StepStatus status = getStepStatus (track, targetStep);
    // Mute and tie are told apart only while steps are held. Otherwise the pad only shows a tied
    // step during playback.
    if (editState == StepsHeld && status == StepStatus::Mute)
        indicators[tiePad] = Green;
    else if (editState == StepsHeld && status == StepStatus::Tie)
        indicators[tiePad] = Amber;
    else if (playbackShows (playingTied))
        indicators[tiePad] = Red;
    else
        indicators[tiePad] = Off;

    if (octaveDownActive != 0)
        indicators[octaveDownPad] = Green;
    else if (notes.below)
        indicators[octaveDownPad] = Amber;
    else if (playbackShows (playingBelow))
        indicators[octaveDownPad] = Red;
    else
        indicators[octaveDownPad] = Off;

    // A filtered paste preview overrides all four colours set above; only the pad at
    // pasteFilterIndex is Green.
    if (previewAt != none && pasteFilterOn != 0)
        for (std::size_t filter = 0; filter < indicatorPads.size(); ++filter)
            indicators[indicatorPads[filter]] = filter == pasteFilterIndex ? Green : Off;
}

// The length of the selected range in steps, each step not skipped counting
// its magnification numerator / denominator.
struct RangeLength
{
    int whole;
    bool fraction;
};

RangeLength selectedRangeLength (std::uint8_t track)
{
    // Twelve divides 1, 2, 3 and 4, so each step adds a whole number of twelfths: a magnification
    // of 3/4 adds 9.
    constexpr int twelfths = 12; // common denominator of the denominators 1 to 4
    const int used = trackProps[track].Blocks * stepsPerBlock;
    int total = 0;
    int s = selectionAnchor;
    // Walks forward from the anchor, wrapping at the used length, so an end before the anchor
    // still works. n < used limits it to one pass if selectionEnd is never met.
    for (int n = 0; n < used && s < used; ++n)
    {
        const StepRecord& step = steps[track][s];
        if (getStepStatus (track, static_cast<std::uint8_t> (s)) != StepStatus::Skip)
            total += twelfths * step.StepTimeMagNum / (step.StepTimeMagDen == 0 ? 1 : step.StepTimeMagDen);
        if (s == selectionEnd)
            break;
        s = (s + 1) % used;
    }
    // Example: steps of 1/1, 1/1 and 1/2 total 30 twelfths, giving whole 2 with fraction true.
    return { total / twelfths, total % twelfths != 0 };
}

int layeredKeyColour (int key)
{
    int colour = Off;
    if (heldKeyLayer[key] != Off)
        colour = heldKeyLayer[key];
    if (stepNoteLayer[key] != Off)
        colour = stepNoteLayer[key];
    // The red playing layer counts only while playback runs, so stale entries don't show once
    // stopped.
    if (playing.load (std::memory_order_relaxed) != 0 && playingLayer[key] != Off)
        colour = playingLayer[key];
    return colour;
}
} // namespace

void clearKeyLayers()
{
    for (int k = 0; k < numKeys; ++k)
    {
        heldKeyLayer[k] = Off;
        stepNoteLayer[k] = Off;
        playingLayer[k] = Off;
    }
    // Each flag is stored false in turn through the chained atomic assignment.
    playingBelow = playingAbove = playingBetween = playingTied = false;
}

void fillKeyLayers()
{
    const std::uint8_t track = actvTrk;
    // With no valid target step, no key is marked Amber.
    const StepRecord* current = targetStep < numSteps ? &steps[track][targetStep] : nullptr;
    for (int k = 0; k < numKeys; ++k)
    {
        const std::uint8_t note = keyNote[track][k];
        bool inStep = false;
        if (current != nullptr && note != none)
            for (const auto stepNote : current->Note)
                inStep = inStep || stepNote == note;
        // A key with no note stays Off in both layers.
        heldKeyLayer[k] = note != none && heldNote[note] != 0 ? Green : Off;
        stepNoteLayer[k] = inStep ? Amber : Off;
    }
    // The indicator pads are computed only in Main mode, the only mode that copies them here.
    if (mode == MainMode)
        fillIndicatorPads();
}

void drawKeyLayerPads()
{
    LedCell* frame = modeFrame[mode];
    for (int k = 0; k < numKeys; ++k)
        frame[keyPad (k)] = layeredKeyColour (k);
}

void drawMainKeyPads()
{
    LedCell* frame = modeFrame[MainMode];
    const std::uint8_t track = actvTrk;
    const bool selection = selectionAnchor != none && selectionEnd != none;

    // rangeFlag 1 shows the anchor step's magnification in key layout 1, while 2 or 3 show the
    // range length in layout 2. The keys are cleared first because drawKeyNumber writes only its
    // glyph columns.
    if (rangeFlag == 1 && selection)
    {
        for (int k = 0; k < numKeys; ++k)
            frame[keyPad (k)] = Off;
        drawKeyNumber (getStepTimeMag (track, selectionAnchor), 1);
    }
    else if ((rangeFlag == 2 || rangeFlag == 3) && selection)
    {
        for (int k = 0; k < numKeys; ++k)
            frame[keyPad (k)] = Off;
        const RangeLength length = selectedRangeLength (track);
        drawKeyNumber (length.whole, 2);
        if (length.fraction)
            frame[fractionPad] = Amber;
    }
    else
    {
        drawKeyLayerPads();
    }

    // Written last, so the indicators win over anything drawn before at these four pads.
    for (const auto pad : indicatorPads)
        frame[pad] = extraLayer[MainMode][pad].load();
}

void showPlayingStep (std::uint8_t track, std::uint8_t step)
{
    bool below = false;
    bool above = false;
    bool between = false;
    // Several keys can share a note, so every matching key is marked, not just the first.
    bool onKey[numKeys] {};
    if (step < numSteps)
        for (const auto note : steps[track][step].Note)
        {
            if (note == none)
                continue;
            switch (placeOnKeys (track, note))
            {
                case KeyPlace::Below: below = true; break;
                case KeyPlace::Above: above = true; break;
                case KeyPlace::Between: between = true; break;
                case KeyPlace::OnKey:
                    for (int k = 0; k < numKeys; ++k)
                        onKey[k] = onKey[k] || keyNote[track][k] == note;
                    break;
                case KeyPlace::NoKeys: break;
            }
        }

    for (int k = 0; k < numKeys; ++k)
        playingLayer[k] = onKey[k] ? Red : Off;
    // Stored for fillIndicatorPads, which reads them through playbackShows.
    playingBelow = below;
    playingAbove = above;
    playingBetween = between;
    playingTied = getStepStatus (track, step) == StepStatus::Tie;
}
