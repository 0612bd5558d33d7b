/*
 * Builds the two status lines from shared engine and controller state. The upper line switches on
 * the mode to one builder per mode, and the lower line shows play or stop and each track's play
 * step. The first Scale-mode text also redraws the scale panel picture, tracked by a file-local
 * flag.
 */
#include "display/StatusText.h"

#include "controller/commands/EditCommands.h"
#include "controller/input/PadInput.h"
#include "controller/properties/PropertyEdit.h"
#include "controller/scales/ScaleMode.h"
#include "controller/scales/ScalePicture.h"
#include "engine/Scales.h"
#include "engine/Playback.h"

#include <array>
#include <cstdio>

namespace
{
// The first Scale-mode text draws the panel picture first with the scale
// code, then with the root name.
bool scalePictureStale = true;

// Zero-padded to at least three digits: 7 gives "007", 120 gives "120", larger values keep all
// their digits.
std::string threeDigits (int value)
{
    char text[16];
    std::snprintf (text, sizeof text, "%03d", value);
    return text;
}

// The sign is always shown: 3 gives "+3", 0 gives "+0", -2 gives "-2".
std::string signedOffset (int value)
{
    char text[16];
    std::snprintf (text, sizeof text, "%+d", value);
    return text;
}

std::string mainModeText()
{
    constexpr std::array<const char*, 2> roles { "KB Inst", "Steps" };
    std::string text = "Main Mode    " + threeDigits (bpm.load()) + "bpm    32keys: ";
    // A role outside the name table leaves the text ending at "32keys: ".
    if (keys32Role >= 0 && keys32Role < static_cast<int> (roles.size()))
        text += roles[static_cast<std::size_t> (keys32Role)];
    return text;
}

std::string stepStatusSuffix()
{
    // A status beyond the name table adds nothing rather than reading past it.
    if (stepViewStatus >= stepStatusNames.size())
        return {};
    return std::string ("  [") + stepStatusNames[stepViewStatus] + "]";
}

std::string propertyItemText (std::uint8_t category, std::uint8_t itemPad)
{
    const PropertyMenuEntry* entry = findPropertyEntry (category, itemPad);
    // An item with no menu entry gives empty text, so the line ends after the category name.
    if (entry == nullptr)
        return {};
    std::string text = entry->name;
    if (entry->item == PropertyItem::Scale)
        text += std::string (" ") + scaleNameText (scale.load());
    else if (entry->item == PropertyItem::Skip || entry->item == PropertyItem::MuteTie)
        text += stepStatusSuffix();
    return text;
}

std::string totalTransposeText()
{
    return signedOffset (transposeTarget) + " (in force " + signedOffset (transposeApplied) + ")";
}
} // namespace

std::string commandModeText()
{
    std::string text = "Command Mode - ";
    // Any non-zero execution value takes priority over the selection state.
    if (executedFlag != 0 || upApplied != 0 || downApplied != 0)
        return text + "EXECUTED";

    const bool stepsSelected = selectionAnchor != 255;
    // With no command, the text names what is missing: the command when steps are selected, else
    // the steps.
    if (selectedCommand == 255)
        return text + (stepsSelected ? "(No Command Selected)" : "(No Steps Selected)");

    const char* name = commandName (selectedCommand);
    // A command number without a name shows as no command selected.
    const std::string shown = name != nullptr ? name : "(No Command Selected)";
    // A command chosen without steps is shown in parentheses, e.g. "Command Mode - (N)".
    return stepsSelected ? text + shown : text + "(" + shown + ")";
}

std::string propertyModeText()
{
    std::string text = "Property Mode ";
    switch (propertyCategory)
    {
        case generalCategory: return text + "- General " + propertyItemText (generalCategory, generalItem);
        case trackCategory: return text + "- Track " + propertyItemText (trackCategory, trackItem);
        case stepCategory: return text + "- Step " + propertyItemText (stepCategory, stepItem);
        // An unknown category leaves just "Property Mode ".
        default: return text;
    }
}

std::string scaleModeText()
{
    // The picture is drawn here only once; later calls just build the string.
    if (scalePictureStale)
    {
        drawScaleCode();
        drawRootName();
        scalePictureStale = false;
    }

    const std::string rootName = rootText (root.load());
    const std::string scaleName = scaleNameText (scale.load());
    const std::string text = "Scale Mode - ";
    switch (scaleSubMode)
    {
        case scaleSelectPanel: return text + rootName + " [" + scaleName + "]";
        case saveScalePanel: return text + "Save Scale to [" + scaleName + "]";
        case rootPanel: return text + "[" + rootName + "] " + scaleName;
        case totalTransposePanel: return text + "Total Transpose [" + rootName + ", " + totalTransposeText() + "] ";
        default: return text + rootName + " " + scaleName;
    }
}

std::string upperStatusText()
{
    switch (mode)
    {
        case MainMode: return mainModeText();
        case CommandMode: return commandModeText();
        case ScaleMode: return scaleModeText();
        case PropertyMode: return propertyModeText();
        case SnapshotMode: return "Main Mode - Snapshot";
        default: return " ";
    }
}

std::string lowerStatusText()
{
    std::string text = playing.load() != 0 ? "[PLAY]" : "[STOP]";
    for (std::uint8_t track = 0; track < numTracks; ++track)
        text += "  Tr" + std::to_string (track + 1) + ": " + threeDigits (playStep[track].load() + 1);
    return text;
}
