/*
 * Handles step pads in Property mode's step category, and key pads while the bar editor is active.
 * propertyStepEvent turns a pad into a step of the current block. Status items (swing response,
 * SKIP, MUTE/TIE) toggle the step's fields at once. The other step items hold a selection anchored
 * at the pressed step, and the display is redrawn after each event. barItems ties each bar item to
 * its level getter, setter and colour. The bar editor is active while such an item has an anchor,
 * and barEditorEvent writes levels from the key pads. Pads outside the step category pass through
 * to stepPadEvent.
 */
#include "controller/profiles/ControllerProfiles.h"
#include "controller/leds/LedFeedback.h"
#include "controller/properties/PropertyDisplay.h"
#include "controller/properties/PropertyEdit.h"
#include "controller/entry/StepEntry.h"
#include "engine/SequenceData.h"

namespace
{
constexpr int barColumns = 8;
constexpr std::uint8_t lastKeyPad = 63;

std::uint8_t currentTrack() { return actvTrk.load (std::memory_order_relaxed); }

int trackLength (std::uint8_t track) { return stepsPerBlock * trackProps[track].Blocks; }

// findBarItem and isBarItem rely on this table, so an item missing here gives nullptr and is drawn
// and edited as a non-bar item.
const BarItem barItems[] {
    { PropertyItem::Velocity, getVelocityLevel, setVelocityLevel, Green },
    { PropertyItem::GateTime, getGateLevel, setGateLevel, Amber },
    { PropertyItem::Probability, getProbabilityLevel, setProbabilityLevel, Red },
    { PropertyItem::Ratchet, getRatchetLevel, setRatchetLevel, Green },
};

bool isBarItem (PropertyItem item) { return findBarItem (item) != nullptr; }

void toggleSwingResponse (StepRecord& rec)
{
    // With Shift held and response already on, the lengthen flag flips. Otherwise only on/off
    // flips, and the lengthen flag is kept.
    if (padDown[shiftPad] != 0 && rec.SwingResOn != 0)
        rec.SwingResLengthen = rec.SwingResLengthen != 0 ? 0 : 1;
    else
        rec.SwingResOn = rec.SwingResOn != 0 ? 0 : 1;
}

// OFF becomes TIE, ON becomes MUTE (TIE with "Shift"), MUTE and TIE are
// cleared, SKIP is left alone.
void toggleMuteTie (std::uint8_t track, std::uint8_t step)
{
    auto& rec = steps[track][step];
    switch (getStepStatus (track, step))
    {
        case StepStatus::Off: rec.MuteTie = muteTieTie; break;
        case StepStatus::On: rec.MuteTie = padDown[shiftPad] != 0 ? muteTieTie : muteTieMute; break;
        case StepStatus::Mute:
        case StepStatus::Tie: rec.MuteTie = muteTieNone; break;
        case StepStatus::Skip: break;
    }
}

void holdMuteTie (std::uint8_t track, std::uint8_t step)
{
    // A hold after the press turns any status other than TIE and SKIP into TIE. So a held pad ends
    // at TIE whatever the press did, unless the step is SKIP.
    const StepStatus status = getStepStatus (track, step);
    if (status != StepStatus::Tie && status != StepStatus::Skip)
        steps[track][step].MuteTie = muteTieTie;
}

void statusViewEvent (PropertyItem item, std::uint8_t track, std::uint8_t step, int event)
{
    // A held selection from a selection view is ended before any status is toggled.
    if (editState == StepsHeld)
        endHeldSelection();
    if (event == Press)
    {
        auto& rec = steps[track][step];
        if (item == PropertyItem::SwingResponse)
            toggleSwingResponse (rec);
        else if (item == PropertyItem::Skip)
            rec.Skip = rec.Skip != 0 ? 0 : 1;
        else
            toggleMuteTie (track, step);
    }
    else if (event == Hold && item == PropertyItem::MuteTie)
        holdMuteTie (track, step);
    else
        return;
    // Only a Press, or a MUTE/TIE hold, records the status shown for the last toggled step.
    stepViewStatus = static_cast<std::uint8_t> (getStepStatus (track, step));
}

void selectionViewEvent (PropertyItem item, std::uint8_t step, int event)
{
    // The first press starts a held selection with anchor, end and target all at that step. For
    // bar items it also turns the bars to that step's group of eight.
    if (event == Press && editState != StepsHeld)
    {
        editState = StepsHeld;
        selectionAnchor = selectionEnd = targetStep = step;
        if (isBarItem (item))
            barPage = static_cast<std::uint8_t> (step / barColumns);
        startStepPreview (step);
    }
    else if (event == Press && item == PropertyItem::NoteNumber && step != selectionAnchor)
        selectionEnd = step == selectionEnd ? selectionAnchor : step;
    else if (event == Release && editState == StepsHeld && step == selectionAnchor)
        endHeldSelection();
}
} // namespace

const BarItem* findBarItem (PropertyItem item)
{
    for (const auto& entry : barItems)
        if (entry.item == item)
            return &entry;
    return nullptr;
}

void propertyStepEvent (std::uint8_t pad, int event)
{
    const PropertyItem item = chosenPropertyItem();
    // Other categories, or no chosen item, keep normal step entry.
    if (propertyCategory != stepCategory || item == PropertyItem::None)
    {
        stepPadEvent (pad, event);
        return;
    }

    const std::uint8_t track = currentTrack();
    const int step = stepsPerBlock * currentBlock[track].load (std::memory_order_relaxed) + pad;
    // Pads beyond the track's last block do nothing.
    if (step >= trackLength (track))
        return;

    if (item == PropertyItem::SwingResponse || item == PropertyItem::Skip || item == PropertyItem::MuteTie)
        statusViewEvent (item, track, static_cast<std::uint8_t> (step), event);
    else
        selectionViewEvent (item, static_cast<std::uint8_t> (step), event);
    drawPropertyDisplay();
}

bool barEditorActive()
{
    // renderPropertyModePads also uses this to choose between the bars and the menu.
    return propertyCategory == stepCategory && isBarItem (chosenPropertyItem()) && selectionAnchor != 255;
}

// Eight columns of four levels: column = pad mod 8 is step 8 x barPage +
// column, the bottom row level 0 and the top row level 3.
void barEditorEvent (std::uint8_t pad, int event)
{
    if (pad < firstKeyPad || pad > lastKeyPad)
        return;
    if (event == Release)
    {
        stopStepPreview();
        return;
    }
    if (event != Press)
        return;

    const std::uint8_t track = currentTrack();
    const int step = barColumns * barPage + pad % barColumns;
    // Only ON steps inside the track take a level.
    if (step >= trackLength (track) || getStepStatus (track, static_cast<std::uint8_t> (step)) != StepStatus::On)
        return;
    // The top row of key pads is level 3. Each row below is one level lower.
    const auto level = static_cast<std::uint8_t> (3 - (pad - firstKeyPad) / barColumns);
    findBarItem (chosenPropertyItem())->setLevel (track, static_cast<std::uint8_t> (step), level);
    startStepPreview (static_cast<std::uint8_t> (step));
}
