/*
 * Runs Property mode. Category pads choose among the general, track and step settings, each
 * category keeps its chosen item in its own slot, and the up, down and action pads edit the chosen
 * item. Numeric items go through one table of range, Shift step, getter, setter and shown form;
 * scale, root and note number have handlers of their own. Edits, releases and action-pad presses
 * end in changeProperty, which clears the letters flag and redraws. So a category or item pad
 * shows letters while held and the value after release. While the bar editor is active, it takes
 * the key pads first.
 */
#include "controller/properties/PropertyEdit.h"

#include "controller/properties/PropertyDisplay.h"
#include "controller/scales/ScaleMode.h"
#include "engine/Scales.h"
#include "controller/commands/SelectionWalk.h"
#include "controller/entry/StepEntry.h"
#include "controller/input/PadDispatch.h"
#include "controller/input/PadInput.h"
#include "engine/OutputRouting.h"
#include "engine/Playback.h"

#include <algorithm>
#include <cmath>

// 255 means that no category is chosen, or, in the item slots, that no item of that category is
// chosen.
std::uint8_t propertyCategory = 255;
std::uint8_t generalItem = 255;
std::uint8_t trackItem = 255;
std::uint8_t stepItem = 255;
std::uint8_t barPage = 0;
std::uint8_t stepViewStatus = 255;
int propertyLayer[numPads] {};
std::uint16_t tapTimes[numTapTimes] {};
std::uint8_t tapCount = 0;
int magMixed = 0;

namespace
{
constexpr int minTapTempo = 50;
constexpr int millisecondsPerMinute = 60000;

std::uint8_t currentTrack() { return actvTrk.load (std::memory_order_relaxed); }

// A value edited with up and down: its range, its step with "Shift" held,
// and how it is read and written.
struct NumericItem
{
    PropertyItem item;
    int shiftStep;
    int (*low)();
    int (*high)();
    int (*get)();
    bool (*set) (int);
    int (*shown) (int); // the number the pads show for a value
};

int asIs (int value) { return value; }

// A volume or program that took sends the track's channel settings at once.
bool sentWhenSet (bool changed)
{
    // Only a value that actually changed is sent to the output.
    if (changed)
        sendChannelSettings (currentTrack(), false);
    return changed;
}

// Examples of the shown forms: a step time of 3 shows 8, channel 0 shows 1, and a swing of 48 with
// a time base of 96 shows 50.
const NumericItem numericItems[] {
    { PropertyItem::Bpm, 10, [] { return 1; }, [] { return int (bpmMax.load()); },
      [] { return int (bpm.load()); }, [] (int v) { return setBpm (v); }, asIs },
    { PropertyItem::StepOffset, 10, [] { return int (minStepOffset); }, [] { return int (maxStepOffset); },
      [] { return int (stepOffset.load()); }, [] (int v) { return setStepOffset (v); }, asIs },
    { PropertyItem::StepTime, 10, [] { return 0; }, [] { return int (stepTimeNames.size()) - 1; },
      [] { return int (trackProps[currentTrack()].StepTime); }, [] (int v) { return setStepTime (currentTrack(), v); },
      [] (int v) { return 1 << v; } }, // the step time's denominator
    { PropertyItem::Blocks, 1, [] { return 1; }, [] { return int (maxBlocks); },
      [] { return int (trackProps[currentTrack()].Blocks); },
      [] (int v) { return changeBlocks (currentTrack(), static_cast<std::uint8_t> (v)); }, asIs },
    { PropertyItem::Channel, 10, [] { return 0; }, [] { return numChannels - 1; },
      [] { return int (trackChannel[currentTrack()]); }, [] (int v) { return changeChannel (currentTrack(), v); },
      [] (int v) { return v + 1; } },
    { PropertyItem::Volume, 10, [] { return 0; }, [] { return 127; },
      [] { return int (getVolume (currentTrack())); },
      [] (int v) { return sentWhenSet (setVolume (currentTrack(), v)); }, asIs },
    { PropertyItem::Program, 10, [] { return 0; }, [] { return 127; },
      [] { return int (getProgramChange (currentTrack())); },
      [] (int v) { return sentWhenSet (setProgramChange (currentTrack(), v)); }, asIs },
    { PropertyItem::SwingValue, 10, [] { return -int (timeBase.load()); }, [] { return int (timeBase.load()); },
      [] { return int (trackProps[currentTrack()].SwingValue); }, [] (int v) { return setSwingValue (currentTrack(), v); },
      [] (int v) { return static_cast<int> (std::lround (100.0 * v / timeBase.load())); } }, // percent of the time base
};

// Returns nullptr for items that are not numeric; applyDelta then hands those to its switch.
const NumericItem* findNumericItem (PropertyItem item)
{
    for (const auto& entry : numericItems)
        if (entry.item == item)
            return &entry;
    return nullptr;
}

// Returns nullptr for a value that is not a category, which makes chosenPropertyItem give None.
std::uint8_t* itemSlot (std::uint8_t category)
{
    switch (category)
    {
        case generalCategory: return &generalItem;
        case trackCategory: return &trackItem;
        case stepCategory: return &stepItem;
        default: return nullptr;
    }
}

bool isCategoryPad (std::uint8_t pad)
{
    return pad == generalCategory || pad == trackCategory || pad == stepCategory;
}

bool shiftDown() { return padDown[shiftPad] != 0; }

bool changeNumeric (const NumericItem& numeric, int delta)
{
    // Example: Bpm 120 with Shift held and up gives 130, while a volume of 125 with Shift and up
    // is clamped to 127. At a limit the target equals the value, so set is not called and the
    // result is false.
    const int step = shiftDown() ? numeric.shiftStep : 1;
    const int before = numeric.get();
    const int target = std::clamp (before + delta * step, numeric.low(), numeric.high());
    return target != before && numeric.set (target);
}

bool changeScale (int delta)
{
    const int type = nextAvailableScale (scale.load(), delta);
    // When nextAvailableScale returns the current scale, this counts as no change.
    if (type == scale.load())
        return false;
    setScale (type);
    return true;
}

bool changeRoot (int delta)
{
    // The root wraps round the pitch classes, and the change is always reported.
    setRoot (static_cast<std::uint8_t> (wrapPitchClass (root.load() + delta)));
    return true;
}

bool changeNoteNumber (int delta)
{
    constexpr int octave = 12;
    const std::uint8_t note = singleSelectedNote();
    if (note == 255)
        return false;
    // Shift moves by an octave. Note 60 down with Shift gives 48, note 5 down with Shift is
    // clamped to 0, and note 0 down gives no change.
    const int moved = std::clamp (note + delta * (shiftDown() ? octave : 1), 0, 127);
    if (moved == note)
        return false;

    // The preview stops before the notes are rewritten and restarts on the anchor afterwards.
    stopStepPreview();
    const std::uint8_t track = currentTrack();
    for (int i = 0; i < selectionSize(); ++i)
    {
        const std::uint8_t step = selectionStep (i);
        const StepStatus status = getStepStatus (track, step);
        // Only ON and Mute steps get the note. Each becomes a single-note step with no tie and no
        // skip, whatever notes it held before.
        if (status != StepStatus::On && status != StepStatus::Mute)
            continue;
        auto& rec = steps[track][step];
        std::fill (std::begin (rec.Note), std::end (rec.Note), none);
        rec.Note[0] = static_cast<std::uint8_t> (moved);
        rec.MuteTie = muteTieNone;
        rec.Skip = 0;
    }
    startStepPreview (selectionAnchor);
    return true;
}

bool applyDelta (PropertyItem item, int delta)
{
    if (const auto* numeric = findNumericItem (item))
        return changeNumeric (*numeric, delta);
    switch (item)
    {
        case PropertyItem::Scale: return changeScale (delta);
        case PropertyItem::Root: return changeRoot (delta);
        case PropertyItem::NoteNumber: return changeNoteNumber (delta);
        default: return false;
    }
}

void chooseCategory (std::uint8_t pad)
{
    propertyCategory = pad;
    propertyShowsLetters = true;
    // Choosing the step category turns to the first bar page. When a step item is already chosen,
    // it also ends a held selection.
    if (pad == stepCategory)
    {
        barPage = 0;
        if (stepItem != 255)
            endHeldSelection();
    }
}

void chooseItem (const PropertyMenuEntry& entry)
{
    std::uint8_t& slot = *itemSlot (entry.category);
    // Pressing the chosen item's pad again unchooses it (255), and nothing more is done.
    slot = slot == entry.pad ? std::uint8_t { 255 } : entry.pad;
    propertyShowsLetters = true;
    if (slot == 255)
        return;
    // An item with a bar editor starts on its first page.
    if (findBarItem (entry.item) != nullptr)
        barPage = 0;
    // Every step item reads the step pads its own way: a step held before
    // (with its preview) ends here, not at a release the item ignores.
    if (entry.category == stepCategory)
        endHeldSelection();
}

// Tap tempo: the tempo of the interval since the previous press of the
// action pad; from the second tap on, the average of the stored taps
// without the largest. Counting goes on cyclically in 5..9 once five taps
// are stored, so that it never wraps back to "no taps".
void tapTempo()
{
    // Example: an interval of 500 gives (60000 + 250) / 500 = 120, rounded to the nearest tempo.
    // An interval of 0 gives the maximum.
    const std::uint32_t interval = pressTime[propertyActionPad] - previousPressTime[propertyActionPad];
    const int maxTempo = bpmMax.load();
    const int tempo = interval == 0 ? maxTempo
                                    : static_cast<int> (std::min<std::uint32_t> ((millisecondsPerMinute + interval / 2) / interval,
                                                                                 static_cast<std::uint32_t> (maxTempo)));
    // A gap of more than 1212 gives a tempo below 50. The count then restarts and this tap is not
    // stored.
    if (tempo < minTapTempo)
    {
        tapCount = 0;
        return;
    }

    tapTimes[tapCount % numTapTimes] = static_cast<std::uint16_t> (tempo);
    tapCount = tapCount < 2 * numTapTimes - 1 ? static_cast<std::uint8_t> (tapCount + 1) : std::uint8_t { numTapTimes };
    // The first tap only stores a tempo; the tempo is set from the second tap on.
    if (tapCount < 2)
        return;

    const int stored = std::min<int> (tapCount, numTapTimes);
    int sum = 0;
    int largest = 0;
    for (int i = 0; i < stored; ++i)
    {
        sum += tapTimes[i];
        largest = std::max<int> (largest, tapTimes[i]);
    }
    const int kept = stored - 1;
    // Example: taps of 120 and 100 give a sum of 220, less the largest 120, over 1 kept, so (200 +
    // 1) / 2 = 100. Dividing by 2 * kept rounds to the nearest.
    setBpm ((2 * (sum - largest) + kept) / (2 * kept));
}

void actionPadPress()
{
    const PropertyItem item = chosenPropertyItem();
    // On the step-time item the action pad toggles triplets; on Bpm it taps the tempo.
    if (item == PropertyItem::StepTime)
        setTripret (currentTrack(), trackProps[currentTrack()].Tripret != 0 ? 0 : 1);
    else if (item == PropertyItem::Bpm)
        tapTempo();
}

void actionPadRelease()
{
    const PropertyItem item = chosenPropertyItem();
    // Clear and resume act on release, not on press. Resume passes 1, and afterwards the general
    // item is unchosen.
    if (item != PropertyItem::ClearData && item != PropertyItem::ResumeData)
        return;
    resetSequencer (item == PropertyItem::ResumeData ? 1 : 0);
    generalItem = 255;
}

// Entering and leaving the mode show the chosen item's value and end a
// selection that an item of the current category would reinterpret.
void refreshOnModeChange()
{
    // A delta of 0 changes nothing but redraws the chosen item's value.
    changeProperty (0);
    if (chosenPropertyItem() != PropertyItem::None)
        endHeldSelection();
}
} // namespace

bool propertyShowsLetters = false;

void endHeldSelection()
{
    stopStepPreview();
    endSelection();
}

const PropertyMenuEntry* findPropertyEntry (std::uint8_t category, std::uint8_t pad)
{
    for (const auto& entry : propertyMenu)
        if (entry.category == category && entry.pad == pad)
            return &entry;
    return nullptr;
}

PropertyItem chosenPropertyItem()
{
    const std::uint8_t* slot = itemSlot (propertyCategory);
    const PropertyMenuEntry* entry = slot != nullptr ? findPropertyEntry (propertyCategory, *slot) : nullptr;
    return entry != nullptr ? entry->item : PropertyItem::None;
}

std::uint8_t singleSelectedNote()
{
    if (selectionAnchor == 255 || getStepStatus (currentTrack(), selectionAnchor) != StepStatus::On)
        return 255;
    const auto& rec = steps[currentTrack()][selectionAnchor];
    // The note is returned only when exactly one slot holds a note; any other count gives 255.
    const auto count = std::count_if (std::begin (rec.Note), std::end (rec.Note), [] (std::uint8_t n) { return n != none; });
    return count == 1 ? *std::min_element (std::begin (rec.Note), std::end (rec.Note)) : std::uint8_t { 255 };
}

bool propertyValueShown (PropertyItem item, int& value)
{
    const auto* numeric = findNumericItem (item);
    if (numeric == nullptr)
        return false;
    // The stored value is passed through the item's shown form, such as 1 << v for the step time.
    value = numeric->shown (numeric->get());
    return true;
}

bool changeProperty (int delta)
{
    // A delta of 0 only redraws, and clearing the flag makes the value replace the letters.
    const bool changed = delta != 0 && applyDelta (chosenPropertyItem(), delta);
    propertyShowsLetters = false;
    drawPropertyDisplay();
    return changed;
}

void propertyKeyEvent (std::uint8_t pad, int event)
{
    if (barEditorActive())
    {
        barEditorEvent (pad, event);
        return;
    }

    const PropertyMenuEntry* entry = findPropertyEntry (propertyCategory, pad);
    // A pad counts as a menu pad when it is a category pad or an item of the current category.
    if (isCategoryPad (pad) || entry != nullptr)
    {
        // Letters are drawn on press; the release calls changeProperty (0), which draws the value
        // in their place.
        if (event == Press)
        {
            if (entry != nullptr)
                chooseItem (*entry);
            else
                chooseCategory (pad);
            drawPropertyDisplay();
        }
        else if (event == Release)
            changeProperty (0);
        return;
    }

    // Hold repeats the up and down change for as long as the pad is held.
    if ((pad == propertyUpPad || pad == propertyDownPad) && (event == Press || event == Hold))
        changeProperty (pad == propertyUpPad ? 1 : -1);
    else if (pad == propertyActionPad && event == Press)
    {
        actionPadPress();
        changeProperty (0);
    }
    else if (pad == propertyActionPad && event == Release)
    {
        actionPadRelease();
        changeProperty (0);
    }
}

void startPropertyEditing()
{
    refreshOnModeChange();
}

void endPropertyEditing()
{
    refreshOnModeChange();
}

void letGoOfActionPad()
{
    // Acts only in Property mode while the action pad is still down, and passes that pad to
    // recordRelease.
    if (mode == PropertyMode && padDown[propertyActionPad] != 0)
        recordRelease (propertyActionPad);
}
