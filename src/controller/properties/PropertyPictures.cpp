/*
 * Builds the Property-mode LED picture. drawPropertyDisplay fills propertyLayer for the chosen
 * item: two letters while an item is being chosen, a per-step status, level or selection view for
 * step items, or the value as a number or glyphs. renderPropertyModePads copies the display pads
 * of that layer into the mode frame, then draws either the bar editor or the category and item
 * menu on the key pads. The views read shared state set by the step-event code: the chosen item,
 * selectionAnchor, the selection and barPage.
 */
#include "controller/profiles/ControllerProfiles.h"
#include "controller/leds/GlyphFont.h"
#include "controller/leds/LedFeedback.h"
#include "controller/properties/PropertyDisplay.h"
#include "controller/properties/PropertyEdit.h"
#include "controller/scales/ScalePicture.h"
#include "engine/Scales.h"
#include "controller/commands/SelectionWalk.h"

#include <algorithm>

namespace
{
// Pads 0 to 39 carry the display, and the key area starts at pad 40, which is the up pad.
constexpr int displayPads = 40;
constexpr int lastKeyPad = 63;
constexpr int barColumns = 8;
constexpr std::uint8_t overValue = 255; // draws the over glyph

std::uint8_t currentTrack() { return actvTrk.load (std::memory_order_relaxed); }

// A pad of the current block as an absolute step: block b and pad p give stepsPerBlock * b + p.
int stepOfPad (int pad)
{
    return stepsPerBlock * currentBlock[currentTrack()].load (std::memory_order_relaxed) + pad;
}

// Steps past the track's block count have no pad colour and stay Off.
bool stepExists (int step)
{
    return step < stepsPerBlock * trackProps[currentTrack()].Blocks;
}

int swingResponseColour (const StepRecord& rec)
{
    // Response off shows Off, on and lengthening shows Amber, and on without lengthening shows
    // Green.
    if (rec.SwingResOn == 0)
        return Off;
    return rec.SwingResLengthen != 0 ? Amber : Green;
}

// ON shows Amber and SKIP shows Off, so OFF, MUTE and TIE all show Green.
int skipColour (StepStatus status)
{
    if (status == StepStatus::On)
        return Amber;
    return status == StepStatus::Skip ? Off : Green;
}

// Only MUTE (Green) and TIE (Amber) are lit.
int muteTieColour (StepStatus status)
{
    if (status == StepStatus::Mute)
        return Green;
    return status == StepStatus::Tie ? Amber : Off;
}

void drawStatusView (PropertyItem item)
{
    const std::uint8_t track = currentTrack();
    for (int pad = 0; pad < stepsPerBlock; ++pad)
    {
        const int step = stepOfPad (pad);
        // Pads of missing steps keep the Off written by the fill in drawPropertyDisplay.
        if (! stepExists (step))
            continue;
        const auto s = static_cast<std::uint8_t> (step);
        const StepStatus status = getStepStatus (track, s);
        if (item == PropertyItem::SwingResponse)
            propertyLayer[pad] = swingResponseColour (steps[track][s]);
        else if (item == PropertyItem::Skip)
            propertyLayer[pad] = skipColour (status);
        else
            propertyLayer[pad] = muteTieColour (status);
    }
}

// The level of each step of a probability or ratchet: Off at the level that
// plays as a plain step (100%, one strike), then Green, Amber and Red the
// further the step is from it.
void drawLevelView (PropertyItem item)
{
    constexpr int levelColours[] { Off, Green, Amber, Red };
    const std::uint8_t track = currentTrack();
    // Only reached for Probability and Ratchet, and both are in barItems, so the lookup finds an
    // entry.
    const BarItem& bars = *findBarItem (item);
    for (int pad = 0; pad < stepsPerBlock; ++pad)
    {
        const int step = stepOfPad (pad);
        if (! stepExists (step))
            continue;
        const int level = bars.getLevel (track, static_cast<std::uint8_t> (step));
        // Probability plays plainly at level 3 and Ratchet at level 0. For example, probability
        // level 1 gives distance 2 (Amber), and ratchet level 1 gives distance 1 (Green). The
        // level must be 0 to 3 to index the table.
        const int distance = item == PropertyItem::Probability ? 3 - level : level;
        propertyLayer[pad] = levelColours[distance];
    }
}

// Steps with notes Amber, the selection Green.
void drawSelectionView()
{
    const std::uint8_t track = currentTrack();
    for (int pad = 0; pad < stepsPerBlock; ++pad)
    {
        const int step = stepOfPad (pad);
        if (stepExists (step) && getStepStatus (track, static_cast<std::uint8_t> (step)) == StepStatus::On)
            propertyLayer[pad] = Amber;
    }
    // The selection is drawn second, so a selected step with a note shows Green over Amber.
    for (int i = 0; i < selectionSize(); ++i)
    {
        // Selected steps outside the current block give a pad outside 0 to stepsPerBlock and are
        // skipped.
        const int pad = selectionStep (i) - stepOfPad (0);
        if (pad >= 0 && pad < stepsPerBlock)
            propertyLayer[pad] = Green;
    }
}

// Numeric items go through propertyValueShown. Scale and Root have no number, so they show two
// glyphs. Any other item leaves the display dark.
void drawValue (PropertyItem item)
{
    int value = 0;
    if (propertyValueShown (item, value))
        drawNumber (propertyLayer, value);
    else if (item == PropertyItem::Scale)
    {
        const GlyphPair code = scaleCodeGlyphs (scale.load());
        drawLetters (propertyLayer, code.left, code.right, Red, Off);
    }
    else if (item == PropertyItem::Root)
    {
        const GlyphPair name = rootGlyphs (root.load());
        drawLetters (propertyLayer, name.left, name.right, Amber, Off);
    }
}

// No menu entry has PropertyItem::None, so no chosen item gives nullptr.
const PropertyMenuEntry* chosenEntry()
{
    for (const auto& entry : propertyMenu)
        if (entry.item == chosenPropertyItem())
            return &entry;
    return nullptr;
}

bool hasUpDown (PropertyItem item)
{
    int unused = 0;
    // Up and down are lit for items with a shown number and for Scale, Root and NoteNumber.
    return propertyValueShown (item, unused) || item == PropertyItem::Scale || item == PropertyItem::Root
           || item == PropertyItem::NoteNumber;
}

int actionPadColour (PropertyItem item)
{
    switch (item)
    {
        case PropertyItem::Bpm: return Green;
        // Step time shows Amber while the track's Tripret is set.
        case PropertyItem::StepTime: return trackProps[currentTrack()].Tripret != 0 ? Amber : Green;
        case PropertyItem::ClearData:
        case PropertyItem::ResumeData: return Red;
        default: return Off;
    }
}

// Categories Red with the chosen one Amber; the items of the chosen
// category Green with the chosen item Amber; up, down and the action pad
// where the item uses them.
void drawMenu (LedCell* frame)
{
    // Clears the whole key area first, so items of a previously chosen category do not stay lit.
    std::fill (frame + displayPads, frame + lastKeyPad + 1, Off);
    for (std::uint8_t category : { generalCategory, trackCategory, stepCategory })
        frame[category] = category == propertyCategory ? Amber : Red;
    const PropertyItem chosen = chosenPropertyItem();
    for (const auto& entry : propertyMenu)
        if (entry.category == propertyCategory)
            frame[entry.pad] = entry.item == chosen ? Amber : Green;
    if (hasUpDown (chosen))
        frame[propertyUpPad] = frame[propertyDownPad] = Green;
    // No menu entry uses the action pad, so this write replaces only the fill. Items without an
    // action leave it Off.
    frame[propertyActionPad] = actionPadColour (chosen);
}

// Each column lights the pads up to its step's level, bottom row level 0.
void drawBars (LedCell* frame)
{
    const std::uint8_t track = currentTrack();
    const BarItem& bars = *findBarItem (chosenPropertyItem());
    for (int pad = firstKeyPad; pad <= lastKeyPad; ++pad)
    {
        // The column is pad mod 8 and the row is counted from firstKeyPad. For example,
        // firstKeyPad + 9 is column 1, row 1 and level 2, for step 8 * barPage + 1.
        const int step = barColumns * barPage + pad % barColumns;
        const int padLevel = 3 - (pad - firstKeyPad) / barColumns;
        int colour = Off;
        if (stepExists (step) && getStepStatus (track, static_cast<std::uint8_t> (step)) == StepStatus::On)
        {
            const auto s = static_cast<std::uint8_t> (step);
            // A column lights every pad whose level is at or below the step's level, so level 2
            // lights levels 0, 1 and 2. Steps that are not ON stay dark.
            colour = padLevel <= bars.getLevel (track, s) ? bars.colour : Off;
        }
        frame[pad] = colour;
    }
}
} // namespace

void drawPropertyDisplay()
{
    std::fill (std::begin (propertyLayer), std::end (propertyLayer), Off);
    const PropertyItem item = chosenPropertyItem();
    const PropertyMenuEntry* entry = chosenEntry();
    // Letters show while an item is being chosen. ClearData and ResumeData have no value, so they
    // always show letters.
    if (entry != nullptr && (propertyShowsLetters || item == PropertyItem::ClearData || item == PropertyItem::ResumeData))
    {
        drawLetters (propertyLayer, entry->letters[0], entry->letters[1], Amber, Off);
        return;
    }
    switch (item)
    {
        case PropertyItem::SwingResponse:
        case PropertyItem::Skip:
        case PropertyItem::MuteTie: drawStatusView (item); break;
        case PropertyItem::NoteNumber:
        case PropertyItem::Velocity:
        case PropertyItem::GateTime: drawSelectionView(); break;
        case PropertyItem::Probability:
        case PropertyItem::Ratchet:
            // Once a step is held, Probability and Ratchet show the selection. Otherwise they show
            // every step's level.
            if (selectionAnchor != 255)
                drawSelectionView();
            else
                drawLevelView (item);
            break;
        default: drawValue (item); break;
    }
}

void renderPropertyModePads()
{
    LedCell* frame = modeFrame[PropertyMode];
    drawPropertyDisplay();
    // Only the display pads are copied. The key pads are drawn afterwards by the menu or the bar
    // editor.
    std::copy (propertyLayer, propertyLayer + displayPads, frame);
    // While a bar item has a held step, the bars replace the menu.
    if (barEditorActive())
    {
        drawBars (frame);
        return;
    }
    drawMenu (frame);
    if (chosenPropertyItem() == PropertyItem::NoteNumber && selectionAnchor != 255)
    {
        const std::uint8_t note = singleSelectedNote();
        // When singleSelectedNote gives 255, the key number shows the over glyph.
        drawKeyNumber (note != 255 ? note : overValue, 0);
    }
}
