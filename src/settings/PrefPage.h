#pragma once

#include "controller/commands/EditCommands.h"
#include "controller/input/PadInput.h"
#include "settings/ScrollingPage.h"

#include <array>
#include <memory>

// The "Preferences" tab: the export folder, the function-pad actions, the
// behaviour switches, the available scales and their scopes, and the paste
// filter. Every control writes its setting at once.
class PrefPageContents final : public juce::Component
{
public:
    PrefPageContents();

    void paint (juce::Graphics& g) override;

    // The folder choice's outcome: a chosen folder becomes the export
    // folder; an empty file (cancelled) changes nothing.
    void takeChosenFolder (const juce::File& folder);

    static constexpr int pageHeight = 1240;
    static constexpr int numBehaviourToggles = 4;
    static constexpr int numScaleToggles = 14;
    static constexpr int numPasteItems = 7;

    juce::TextEditor folderField;
    juce::TextButton selectFolder { "Select Folder..." };
    juce::TextButton importMidiFile { "Import MIDI File..." };
    juce::TextButton undoImport { "Undo Import" };
    juce::TextButton exportSong { "Export Song" };
    std::array<juce::ComboBox, numFuncPads> funcPadLists;
    std::array<juce::ToggleButton, numBehaviourToggles> behaviourToggles;
    std::array<juce::ToggleButton, numScaleToggles> scaleToggles;
    juce::Slider userScales;
    juce::ComboBox totalTransposeList, fitList;
    juce::ToggleButton pasteFilterToggle { "On (If it is not checked, Type 1 will be always applied.)" };
    std::array<std::array<juce::ToggleButton, numPasteItems>, numPasteFilters> pasteFilterToggles;

private:
    void layOut();
    void chooseFolder();
    void funcPadChanged (int pad);

    std::unique_ptr<juce::FileChooser> folderChooser;
};

class PrefPage final : public PageOf<PrefPageContents>
{
public:
    using PageOf::PageOf;
};
