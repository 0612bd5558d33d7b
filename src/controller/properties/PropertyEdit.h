#pragma once

#include "controller/input/PadInput.h"

#include <cstdint>

// Property mode: categories and items on the key pads, values and per-step
// views on the step pads.

// Category pads.
constexpr std::uint8_t generalCategory = 47;
constexpr std::uint8_t trackCategory = 55;
constexpr std::uint8_t stepCategory = 63;

// Pads of the key area with a fixed role: up, down and the action pad.
constexpr std::uint8_t propertyUpPad = 40;
constexpr std::uint8_t propertyDownPad = 48;
constexpr std::uint8_t propertyActionPad = 56;

enum class PropertyItem
{
    Bpm, Scale, Root, StepOffset, ClearData, ResumeData,
    StepTime, Blocks, Channel, Volume, Program, SwingValue,
    SwingResponse, NoteNumber, Skip, Velocity, MuteTie, GateTime, Probability, Ratchet,
    None
};

struct PropertyMenuEntry
{
    std::uint8_t category;
    std::uint8_t pad;
    PropertyItem item;
    const char* name; // as the status line shows it
    char letters[2];  // as the pads show it while it is being chosen
};

inline constexpr PropertyMenuEntry propertyMenu[] {
    { generalCategory, 46, PropertyItem::Bpm, "- BPM (Tempo)", { 'B', 'P' } },
    { generalCategory, 54, PropertyItem::Scale, "- Scale :", { 'S', 'C' } },
    { generalCategory, 62, PropertyItem::Root, "- Root", { 'R', 'T' } },
    { generalCategory, 45, PropertyItem::StepOffset, "- Step Offset", { 'S', 'O' } },
    { generalCategory, 42, PropertyItem::ClearData, "- Clear Sequence Data", { 'C', 'L' } },
    { generalCategory, 50, PropertyItem::ResumeData, "- Resume Sequence Data", { 'R', 'M' } },
    { trackCategory, 46, PropertyItem::StepTime, "- Step Time", { 'S', 'T' } },
    { trackCategory, 54, PropertyItem::Blocks, "- Number of Blocks", { 'B', 'L' } },
    { trackCategory, 45, PropertyItem::Channel, "- MIDI Ch.", { 'C', 'H' } },
    { trackCategory, 53, PropertyItem::Volume, "- Ch. Volume", { 'V', 'O' } },
    { trackCategory, 61, PropertyItem::Program, "- Ch. Program Change", { 'P', 'G' } },
    { trackCategory, 44, PropertyItem::SwingValue, "- Swing Value", { 'S', 'W' } },
    { stepCategory, 44, PropertyItem::SwingResponse, "- Swing Responce", { 'S', 'W' } },
    { stepCategory, 45, PropertyItem::NoteNumber, "- Note Number", { 'N', 'T' } },
    { stepCategory, 46, PropertyItem::Skip, "- SKIP Status", { 'S', 'K' } },
    { stepCategory, 53, PropertyItem::Velocity, "- Velocity", { 'V', 'L' } },
    { stepCategory, 54, PropertyItem::MuteTie, "- MUTE/TIE Status", { 'M', 'T' } },
    { stepCategory, 60, PropertyItem::GateTime, "- Gate Time (Staccato)", { 'G', 'T' } },
    { stepCategory, 61, PropertyItem::Probability, "- Probability", { 'P', 'B' } },
    { stepCategory, 62, PropertyItem::Ratchet, "- Ratchet", { 'R', 'A' } },
};

// The menu entry of an item pad in a category, nullptr when there is none.
const PropertyMenuEntry* findPropertyEntry (std::uint8_t category, std::uint8_t pad);

// The chosen category (a category pad) and the chosen item of each category
// (an item pad, 255 for none).
extern std::uint8_t propertyCategory;
extern std::uint8_t generalItem;
extern std::uint8_t trackItem;
extern std::uint8_t stepItem;

// The chosen item of the current category.
PropertyItem chosenPropertyItem();

// The group of eight steps (step div 8) the velocity and gate bars show.
extern std::uint8_t barPage;

// Status of the step last toggled in a status view, 255 for none.
extern std::uint8_t stepViewStatus;

// The colours of the item's display on the pads.
extern int propertyLayer[numPads];

// Tap tempo: the last five tapped tempos (written cyclically) and the taps counted.
constexpr int numTapTimes = 5;
extern std::uint16_t tapTimes[numTapTimes];
extern std::uint8_t tapCount;

// The held steps do not share one step-time magnification.
extern int magMixed;

void propertyKeyEvent (std::uint8_t pad, int event);
void propertyStepEvent (std::uint8_t pad, int event);

// Applies +1, -1, or 0 (refresh the display) to the chosen item; true when
// the value changed.
bool changeProperty (int delta);

// Set while the held steps do not share one step-time magnification.
extern int magMixed;

// Step-time magnification from the top row (pads 64-71) while a step is held.
void magnificationPad (std::uint8_t pad, int event);

// Entering and leaving Property mode.
void startPropertyEditing();
void endPropertyEditing();

// Once the tick has switched songs: a held action pad is let go without its
// release (clearing or resuming the sequence), which was meant for the song
// that played.
void letGoOfActionPad();

// The Property-mode picture, drawn into the LED frame by renderLeds.
void renderPropertyModePads();
