/*
 * Builds the two texts the Controller Screen writes on each pad: a label drawn from the current
 * mode and its state, and the computer key that plays the pad. Pads are sorted by range (step
 * pads, key pads, top row, control pads and function pads), and each range defers to a helper for
 * the current mode.
 */
#include "display/PadLabels.h"

#include "controller/input/ComputerKeys.h"
#include "controller/input/PadInput.h"
#include "controller/properties/PropertyEdit.h"
#include "controller/entry/StepEntry.h"
#include "engine/SequenceData.h"

#include <array>
#include <string_view>

namespace
{
constexpr std::array<std::string_view, 12> pitchNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
constexpr std::array<std::string_view, 4> controlNames { "Play", "Shift", "Loop", "Mode" };

// The texts of the item pads of Property mode with each category chosen.
struct PropertyPadText
{
    std::uint8_t category;
    std::uint8_t pad;
    std::string_view text;
};

// Looked up by the chosen category and the pad; pads not listed fall through to the OK, Up and
// Down texts.
constexpr PropertyPadText propertyPadTexts[] {
    { generalCategory, 42, "Clear" }, { generalCategory, 45, "Offset" }, { generalCategory, 46, "BPM" },
    { generalCategory, 50, "Resm" },  { generalCategory, 54, "Scale" },  { generalCategory, 62, "Root" },
    { trackCategory, 44, "Swing" },   { trackCategory, 45, "Ch" },       { trackCategory, 46, "STime" },
    { trackCategory, 53, "Vol" },     { trackCategory, 54, "Blks" },     { trackCategory, 61, "PChg" },
    { stepCategory, 44, "Swing" },    { stepCategory, 45, "Note#" },     { stepCategory, 46, "Skip" },
    { stepCategory, 53, "Velo" },     { stepCategory, 54, "Mute" },      { stepCategory, 60, "GTime" },
    { stepCategory, 61, "Prob" },     { stepCategory, 62, "Ratch" },
};

// Pads 39, 47, 55, 63: the right column of the key area.
bool isRightKeyColumn (std::uint8_t pad) { return pad % 8 == 7; }

std::string stepName (std::uint8_t pad)
{
    // Numbers steps across blocks from 1, e.g. pad 5 in block 2 is St70.
    return "St" + std::to_string (pad + 32 * currentBlock[actvTrk].load() + 1);
}

std::string keyPadName (std::uint8_t pad)
{
    // Pads 39, 47, 55 and 63 become [M1] to [M4].
    if (isRightKeyColumn (pad))
        return "[M" + std::to_string ((pad - 39) / 8 + 1) + "]";
    const int row = pad / 8;
    const int column = pad % 8;
    // Rows count up from the bottom of the key area, seven keys each: pad 56 (row 7) is key 0 and
    // pad 32 (row 4) is key 21. A note with bit 7 set shows --.
    const std::uint8_t note = keyNote[actvTrk][7 * (7 - row) + column];
    return (note & 0x80) != 0 ? "--" : noteName (note);
}

std::string topRowName (std::uint8_t pad)
{
    const int index = pad - firstTopRowPad;
    switch (topRowMode)
    {
        case 0:
        // Top-row modes 0 and 1 name four tracks, then four blocks; mode 2 names eight Lg pads.
        case 1: return (index < 4 ? "Tr" : "Bl") + std::to_string (index % 4 + 1);
        case 2: return "Lg" + std::to_string (index + 1);
        default: return {};
    }
}

std::string snapshotPadName (std::uint8_t pad)
{
    // Pads 40-47 are [R1]-[R8] and pads 48-55 are [K1]-[K8].
    if (pad >= 40 && pad < 48)
        return "[R" + std::to_string (pad - 39) + "]";
    if (pad >= 48 && pad < 56)
        return "[K" + std::to_string (pad - 47) + "]";
    return {};
}

std::string propertyKeyPadName (std::uint8_t pad)
{
    switch (pad)
    {
        case generalCategory: return "General";
        case trackCategory: return "Track";
        case stepCategory: return "Step";
        default: break;
    }
    for (const auto& entry : propertyPadTexts)
        if (entry.category == propertyCategory && entry.pad == pad)
            return std::string (entry.text);

    // General items 42 and 50 are actions confirmed with OK; other chosen general items and chosen
    // track items take Up and Down.
    const bool generalAction = generalItem == 42 || generalItem == 50;
    if (propertyCategory == generalCategory && generalAction && pad == propertyActionPad)
        return "OK";
    const bool valueItem = (propertyCategory == generalCategory && generalItem != 255 && ! generalAction)
                           || (propertyCategory == trackCategory && trackItem != 255);
    if (valueItem && pad == propertyUpPad)
        return "Up";
    if (valueItem && pad == propertyDownPad)
        return "Down";
    return {};
}

std::string stepPadLabel (std::uint8_t pad)
{
    if (mode == ScaleMode)
        return {};
    // Property mode names the step pads only once a step item is chosen in the step category.
    if (mode == PropertyMode && (propertyCategory != stepCategory || stepItem == 255))
        return {};
    return stepName (pad);
}

std::string keyPadLabel (std::uint8_t pad)
{
    switch (mode)
    {
        case MainMode: return keyPadName (pad);
        case PropertyMode: return propertyKeyPadName (pad);
        case SnapshotMode: return snapshotPadName (pad);
        default: return {};
    }
}

std::string character (char c) { return std::string (1, c); }

// In Main and Snapshot modes keys32Role decides whether keys play notes or select steps; Property
// mode always selects steps.
bool keysPlayNotes() { return (mode == MainMode || mode == SnapshotMode) && keys32Role == 0; }
bool keysSelectSteps() { return mode == PropertyMode || ((mode == MainMode || mode == SnapshotMode) && keys32Role == 1); }
} // namespace

std::string noteName (std::uint8_t note)
{
    // Octaves start at -1, so note 60 is C4 and note 0 is C-1.
    return std::string (pitchNames[note % 12]) + std::to_string (note / 12 - 1);
}

std::string padLabel (std::uint8_t pad)
{
    if (pad >= numPads)
        return {};
    if (pad < firstKeyPad)
        return stepPadLabel (pad);
    if (pad < firstTopRowPad)
        return keyPadLabel (pad);
    // In Scale mode the top row and every pad after it carry no label.
    if (mode == ScaleMode)
        return {};
    if (pad < playPad)
        return mode == SnapshotMode ? std::string() : topRowName (pad);
    if (pad < firstFuncPad)
        return std::string (controlNames[pad - playPad]);
    return "[F" + std::to_string (pad - firstFuncPad + 1) + "]";
}

std::string padKeyName (std::uint8_t pad)
{
    if (pad >= numPads)
        return {};
    // Step pads and key pads read the same padKeyCharacter entries, so only the row the mode gives
    // to the keys shows them.
    if (pad < firstKeyPad)
        return keysSelectSteps() ? character (padKeyCharacter[pad]) : std::string();
    if (pad < firstTopRowPad)
        return keysPlayNotes() ? character (padKeyCharacter[pad - firstKeyPad]) : std::string();
    if (pad < modePad)
        return std::string (fixedPadKeyNames[static_cast<std::size_t> (pad - firstTopRowPad)]);
    // The mode pad has no computer key name.
    if (pad == modePad)
        return {};
    return character (funcPadKeyCharacter[pad - firstFuncPad]);
}
