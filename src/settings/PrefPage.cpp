/*
 * Builds the Preferences tab. The constructor reads global settings into the controls, and each
 * callback writes its setting back directly, through a captured reference or a single bit.
 * Function pad choices go through funcPadChanged, which normalises all pads and shows the result.
 * The folder button opens an asynchronous chooser that is kept as a member until its result
 * arrives. Each paint draws headers and labels, then places every control for the current width.
 */
#include "settings/PrefPage.h"

#include "app/MidiFileActions.h"

#include "controller/input/FunctionPads.h"
#include "engine/Scales.h"
#include "controller/entry/StepEntry.h"
#include "engine/SequenceData.h"
#include "files/MidiExport.h"

namespace
{
using SettingsDrawing::Label;
using SettingsDrawing::Section;

constexpr Section sections[] {
    { "MIDI File Export", 10 }, { "Function Pads", 120 }, { "Command Mode", 290 }, { "Playback", 370 },
    { "Resuming (Restore sequence data of the last time)", 450 }, { "Step Recording", 530 }, { "Scales", 610 },
    { "Paste Filter", 960 },
};

struct BehaviourToggle
{
    const char* text;
    int y;
    // A reference to the global setting, so a toggle's callback writes it directly.
    int& setting;
};
// Entry i pairs behaviour toggle i with its text, its row and its setting. layOut places toggle i
// at behaviours[i].y.
const BehaviourToggle behaviours[PrefPageContents::numBehaviourToggles] {
    { "Quick Action (There is no need to use a Execute Pad.)", 320, quickAction },
    { "Allow Step Preview during Playback.", 400, stepPreviewOnPlayback },
    { "Auto resuming on startup.", 480, autoResume },
    { "Limit to one Note per Step.", 560, oneNotePerStep },
};

// The toggles of scale types 1 to 7 in the left column, 8 to 14 in the right
// one; their texts spell out what the status line abbreviates.
constexpr const char* scaleToggleTexts[PrefPageContents::numScaleToggles] {
    "MJ (Major)", "MN (Minor)", "HM (Harmonic Minor)", "MP (Major Pentatonic)", "NP (Minor Pentatonic)", "BL (Blues)",
    "JP (Japanese)", "FG (Freygish)", "GS (Gypsy)", "FM (Flamenco)", "AT (Altered)", "WL (Whole Tone)",
    "HW (Half-Whole Diminished)", "WH (Whole-Half Diminished)",
};
constexpr int scalesPerColumn = 7;

juce::Rectangle<int> scaleToggleBounds (int k)
{
    // The left column starts at y 690 and the right one at 670, so toggle k 7 sits level with the
    // "CR (Chromatic)" label. k 6 ends the left column at 810 and k 13 ends the right one at 790.
    return k < scalesPerColumn ? juce::Rectangle<int> (30, 690 + 20 * k, 200, 20)
                               : juce::Rectangle<int> (220, 670 + 20 * (k - scalesPerColumn), 200, 20);
}

constexpr const char* scopeNames[] { "Current Track", "Current Track with Snapshot", "All Tracks", "All Tracks with Snapshot" };

// Bit order of a paste filter's items.
constexpr const char* pasteItemNames[PrefPageContents::numPasteItems] {
    "Note Number (ON/OFF Status)", "Step Time Magnification", "Gate Time and Ratchet", "Velocity and Probability",
    "MUTE/TIE Status", "SKIP Status", "Swing Response",
};

std::vector<Label> pageLabels()
{
    std::vector<Label> labels {
        { "Folder", 10, 40, 60, 20, false },
        { "Select available preset scales", 10, 640, -20, 20, false },
        { "CR (Chromatic)", 55, 670, 150, 20, false },
        { "Number of User Scales (1 to 10)", 10, 850, 230, 20, false },
        { "\"Total Transpose\" affects", 10, 880, 230, 20, false },
        { "\"Fit to Scale\" affects", 10, 910, 230, 20, false },
        { "Type", 10, 1020, 100, 20, false },
        { "Step Property Item", 110, 1020, 300, 20, false },
        { "1   2   3   4", 15, 1040, 100, 20, false },
        { "(Checked items will NOT be pasted.)", 110, 1040, 300, 20, false },
    };
    // The pad labels use the same 150 plus 30 per pad as the function pad lists in layOut.
    for (int f = 0; f < numFuncPads; ++f)
        labels.push_back ({ "[F" + juce::String (f + 1) + "]", 10, 150 + 30 * f, 60, 20, false });
    for (int j = 0; j < PrefPageContents::numPasteItems; ++j)
        labels.push_back ({ pasteItemNames[j], 110, 1070 + 20 * j, 300, 20, false });
    return labels;
}

template <typename T>
void setBit (T& bits, int bit, bool on)
{
    // Example: bit 3 gives mask 8. Switching it on turns 0b0001 into 0b1001, and switching it off
    // clears it again. The cast keeps the result in the setting's own type.
    const auto mask = static_cast<T> (1u << bit);
    bits = static_cast<T> (on ? (bits | mask) : (bits & ~mask));
}

void setUpScopeList (juce::ComboBox& list, std::uint8_t& scope)
{
    for (int i = 0; i < 4; ++i)
        list.addItem (scopeNames[i], i + 1);
    // The scope is stored as 0 to 3 and shown as item IDs 1 to 4.
    list.setSelectedId (scope + 1, juce::dontSendNotification);
    list.onChange = [&list, &scope] { scope = static_cast<std::uint8_t> (list.getSelectedId() - 1); };
}
} // namespace

PrefPageContents::PrefPageContents()
{
    // The folder is kept as UTF-8 in a std::string, hence fromUTF8 here and toStdString when a new
    // folder is taken.
    SettingsDrawing::setUpReadOnlyField (folderField, juce::String::fromUTF8 (midiFilePath.c_str()));
    addAndMakeVisible (folderField);
    selectFolder.onClick = [this] { chooseFolder(); };
    addAndMakeVisible (selectFolder);
    importMidiFile.onClick = [] { MidiFileActions::chooseAndImportFile(); };
    undoImport.onClick = [] { MidiFileActions::undoImport(); };
    exportSong.onClick = [] { MidiFileActions::exportSong(); };
    for (auto* button : { &importMidiFile, &undoImport, &exportSong })
        addAndMakeVisible (button);

    for (int f = 0; f < numFuncPads; ++f)
    {
        auto& list = funcPadLists[static_cast<size_t> (f)];
        for (int a = 0; a < numFuncPadActions; ++a)
            list.addItem (funcPadActionNames[static_cast<size_t> (a)], a + 1);
        // The change is sent asynchronously, so each list calls funcPadChanged once after
        // construction and the stored actions are normalised and shown.
        list.setSelectedId (funcPadAction[f] + 1, juce::sendNotificationAsync);
        list.onChange = [this, f] { funcPadChanged (f); };
        addAndMakeVisible (list);
    }

    for (size_t i = 0; i < behaviourToggles.size(); ++i)
    {
        auto& toggle = behaviourToggles[i];
        auto& setting = behaviours[i].setting;
        toggle.setButtonText (behaviours[i].text);
        toggle.setToggleState (setting != 0, juce::dontSendNotification);
        // The toggle and its setting are captured by reference: the toggle is a page member and
        // the setting a variable named in behaviours.
        toggle.onClick = [&toggle, &setting] { setting = toggle.getToggleState() ? 1 : 0; };
        addAndMakeVisible (toggle);
    }

    for (int k = 0; k < numScaleToggles; ++k)
    {
        auto& toggle = scaleToggles[static_cast<size_t> (k)];
        // Scale types start at 1, so bit 0 of availableScales gets no toggle here; the chromatic
        // scale appears only as a label.
        const int type = k + 1;
        toggle.setButtonText (scaleToggleTexts[k]);
        toggle.setToggleState (((availableScales >> type) & 1) != 0, juce::dontSendNotification);
        toggle.onClick = [&toggle, type] { setBit (availableScales, type, toggle.getToggleState()); };
        addAndMakeVisible (toggle);
    }

    // A stored 0 shows as the slider's minimum and stays 0 until moved.
    SettingsDrawing::setUpIncDecSlider (userScales, 1, numUserScales, userScaleCount);
    userScales.onValueChange = [this]
    {
        userScaleCount = static_cast<std::uint8_t> (userScales.getValue());
        // The new count is applied at once on every step of the slider.
        applyUserScaleCount();
    };
    addAndMakeVisible (userScales);

    setUpScopeList (totalTransposeList, totalTransposeScope);
    setUpScopeList (fitList, fitScope);
    addAndMakeVisible (totalTransposeList);
    addAndMakeVisible (fitList);

    pasteFilterToggle.setToggleState (pasteFilterOn != 0, juce::dontSendNotification);
    pasteFilterToggle.onClick = [this] { pasteFilterOn = pasteFilterToggle.getToggleState() ? 1 : 0; };
    addAndMakeVisible (pasteFilterToggle);

    for (int v = 0; v < numPasteFilters; ++v)
        for (int j = 0; j < numPasteItems; ++j)
        {
            auto& toggle = pasteFilterToggles[static_cast<size_t> (v)][static_cast<size_t> (j)];
            // Bit j of pasteFilter[v] is item j of filter v. A set bit shows as a checked box,
            // meaning that item is not pasted.
            toggle.setToggleState (((pasteFilter[v] >> j) & 1) != 0, juce::dontSendNotification);
            toggle.onClick = [&toggle, v, j] { setBit (pasteFilter[v], j, toggle.getToggleState()); };
            addAndMakeVisible (toggle);
        }
}

void PrefPageContents::funcPadChanged (int pad)
{
    const int v = funcPadLists[static_cast<size_t> (pad)].getSelectedId();
    // ID 0 means nothing is selected, which leaves the pad's stored action unchanged.
    if (v < 1)
        return;
    funcPadAction[pad] = static_cast<std::uint8_t> (v - 1);
    normaliseFuncPads();
    // The changed list follows its pad with a notification, so a change made
    // by the normalising is normalised in turn; the others only show theirs.
    for (int f = 0; f < numFuncPads; ++f)
        funcPadLists[static_cast<size_t> (f)].setSelectedId (funcPadAction[f] + 1, f == pad ? juce::sendNotificationAsync
                                                                                            : juce::dontSendNotification);
}

void PrefPageContents::chooseFolder()
{
    folderChooser = std::make_unique<juce::FileChooser> ("Select Folder", juce::File::getCurrentWorkingDirectory(), "*");
    // The chooser is kept in folderChooser because an asynchronous chooser must stay alive until
    // its callback runs. A second click replaces it.
    folderChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                [this] (const juce::FileChooser& chooser) { takeChosenFolder (chooser.getResult()); });
}

void PrefPageContents::takeChosenFolder (const juce::File& folder)
{
    // A cancelled chooser yields an empty File, which leaves the stored folder and the field as
    // they were.
    if (folder == juce::File())
        return;
    midiFilePath = folder.getFullPathName().toStdString();
    folderField.setText (folder.getFullPathName(), juce::dontSendNotification);
}

void PrefPageContents::layOut()
{
    const int w = getWidth();
    folderField.setBounds (60, 40, w - 80, 20);
    selectFolder.setBounds (60, 70, 120, 24);
    importMidiFile.setBounds (190, 70, 130, 24);
    undoImport.setBounds (330, 70, 100, 24);
    exportSong.setBounds (440, 70, 100, 24);
    for (size_t f = 0; f < funcPadLists.size(); ++f)
        funcPadLists[f].setBounds (60, 150 + 30 * static_cast<int> (f), w - 70, 20);
    for (size_t i = 0; i < behaviourToggles.size(); ++i)
        behaviourToggles[i].setBounds (7, behaviours[i].y, w - 10, 20);
    for (size_t k = 0; k < scaleToggles.size(); ++k)
        scaleToggles[k].setBounds (scaleToggleBounds (static_cast<int> (k)));
    userScales.setBounds (240, 850, 85, 20);
    totalTransposeList.setBounds (240, 880, w - 250, 20);
    fitList.setBounds (240, 910, w - 250, 20);
    pasteFilterToggle.setBounds (7, 990, w - 20, 20);
    for (size_t v = 0; v < pasteFilterToggles.size(); ++v)
        for (size_t j = 0; j < pasteFilterToggles[v].size(); ++j)
            pasteFilterToggles[v][j].setBounds (7 + 22 * static_cast<int> (v), 1070 + 20 * static_cast<int> (j), 22, 20);
}

void PrefPageContents::paint (juce::Graphics& g)
{
    using namespace SettingsDrawing;
    drawPage (g, *this, sections, pageLabels());
    // Controls are placed after the labels are drawn, using the width the page has at this paint.
    layOut();
    setSize (contentsWidth, pageHeight);
}
