#pragma once

#include "controller/properties/PropertyEdit.h"

#include <cstdint>

// Shared by the Property-mode handlers and its pictures.

// Set while a category or item pad shows the chosen item's letters; the
// next refresh replaces them by the value.
extern bool propertyShowsLetters;

// Fills propertyLayer: the item's letters, its value, or the per-step view.
void drawPropertyDisplay();

// The items edited in the bar editor, four levels per step: how a step's
// level is read and written, and the colour of the bars.
struct BarItem
{
    PropertyItem item;
    std::uint8_t (*getLevel) (std::uint8_t track, std::uint8_t step);
    bool (*setLevel) (std::uint8_t track, std::uint8_t step, std::uint8_t level);
    int colour;
};

// The bar editor of an item, nullptr for an item without one.
const BarItem* findBarItem (PropertyItem item);

// The bars take the key pads while a step is selected.
bool barEditorActive();
void barEditorEvent (std::uint8_t pad, int event);

// Stops the preview, clears the selection and goes back to Idle.
void endHeldSelection();

// The number the pads show for a value item; false for the other items.
bool propertyValueShown (PropertyItem item, int& value);

// The one note of the selection's first step when that step is ON with
// exactly one note, else 255.
std::uint8_t singleSelectedNote();
