/*
 * Builds the Controller tab. Its controls read global controller settings in the constructor and
 * write them back from their callbacks. Changes to the Launchpad brightness, the custom-colour
 * switch or any colour slider also rebuild the colour codes; the screen switch and committed key
 * rows refresh the Controller Screen. The device manager's port combo boxes become children on
 * construction and are detached in the destructor. Each paint draws headers and labels, then
 * places every control for the current width.
 */
#include "settings/ControllerPage.h"

#include "app/ComputerKeyboard.h"
#include "display/ControllerScreenSettings.h"
#include "engine/Host.h"
#include "midi/MidiDev.h"

namespace
{
using SettingsDrawing::Label;
using SettingsDrawing::Section;

// Distinct radio group IDs, so the brightness buttons and the two OFF-message buttons only switch
// off others in their own group.
constexpr int brightnessGroup = 1000;
constexpr int offSelectGroup = 1001;

// The device manager's combo boxes shown on this page, with their bounds.
struct PortBox
{
    MidiPortRole role;
    // A negative width is resolved against the page width through SettingsDrawing::widthOf in
    // layOut.
    int x, y, width;
};
constexpr PortBox portBoxes[] {
    { MidiPortRole::ControllerIn, 50, 70, -60 },
    { MidiPortRole::ControllerOut, 50, 100, -60 },
    { MidiPortRole::KeyboardIn, 10, 888, -20 },
};

constexpr Section sections[] {
    { "Grid MIDI Controller", 10 }, { "Launchpad", 150 },          { "General Controller", 338 },
    { "Computer Keyboard Assignments", 608 }, { "Controller Screen", 778 }, { "MIDI In (External MIDI Keyboard)", 858 },
};

// The quoted parts of the General Controller's rows.
const juce::String q1 = "\"90h, Pad#,";
const juce::String q2 = "\"";
const juce::String q3 = "\"80h, Pad#, 0\"";

const char* const colourLabels[numPadColours] { "OFF", "RED", "GREEN", "AMBER" };

std::vector<Label> pageLabels()
{
    std::vector<Label> labels {
        { "Type", 10, 40, 40, 20, true },
        { "In", 10, 70, 40, 20, true },
        { "Out", 10, 100, 40, 20, true },
        { "Pads Brightness", 10, 180, 120, 20, true },
        { "(Launchpad Color Table Value, 0 to 127)", 33, 228, -33, 20, true },
        { "OFF", 33, 258, 50, 20, true },
        { "RED", 203, 258, 50, 20, true },
        { "GREEN", 33, 288, 50, 20, true },
        { "AMBER", 203, 288, 50, 20, true },
        { "Input (VELKA -> Controller) Messages", 10, 368, -20, 20, false },
        { q3, 325, 398, 100, 20, false },
        { "Start/Exit", 33, 558, 70, 20, false },
        { "Run Time", 213, 558, 70, 20, false },
        { "32 keys, 2nd row (8 keys)", 10, 638, 200, 20, true },
        { "32 keys, 3rd row (8 keys)", 10, 668, 200, 20, true },
        { "32 keys, 4th row (8 keys)", 10, 698, 200, 20, true },
        { "Function Pads (4 keys)", 10, 728, 200, 20, true },
    };
    for (int c = 0; c < numPadColours; ++c)
    {
        // Rows run 30 apart from 398, so AMBER (c 3) sits at 488, level with its General
        // Controller slider placed in layOut.
        const int y = 398 + 30 * c;
        labels.push_back ({ colourLabels[c], 33, y, c == numPadColours - 1 ? -30 : -33, 20, false });
        labels.push_back ({ q1, 100, y, 85, 20, false });
        labels.push_back ({ q2, 270, y, 10, 20, false });
    }
    return labels;
}

// Returns 0 when no button is on, the same as the first choice.
int indexOfFirstOn (const std::array<juce::ToggleButton, 3>& buttons)
{
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].getToggleState())
            return static_cast<int> (i);
    return 0;
}

// A radio group's stored choice above its last button is taken as 0, and
// written back so that the setting matches what is shown.
template <typename T>
int validChoice (T& setting, int last)
{
    // For example, a stored brightness of 5 with last 2 becomes 0, both in the setting and in the
    // button shown on.
    if (setting > last)
        setting = 0;
    return setting;
}
} // namespace

ControllerPageContents::ControllerPageContents (MidiDev* dev) : midiDev (dev)
{
    for (int t = 0; t < numControllerTypes; ++t)
        typeList.addItem (controllerTypeNames[static_cast<size_t> (t)], t + 1);
    // Item IDs are the type index plus 1, because a combo box ID of 0 means nothing is selected.
    // onChange undoes the offset and ignores 0.
    typeList.setSelectedId (controllerType.load() + 1, juce::dontSendNotification);
    typeList.onChange = [this]
    {
        if (const int n = typeList.getSelectedId(); n > 0)
            applyControllerType (n - 1);
    };
    addAndMakeVisible (typeList);

    // validChoice runs before the buttons are set, so exactly one of the three starts on, even
    // when the stored setting was out of range.
    const int brightness = validChoice (launchpadBrightness, 2);
    for (size_t i = 0; i < brightnessButtons.size(); ++i)
    {
        auto& button = brightnessButtons[i];
        button.setRadioGroupId (brightnessGroup);
        button.setToggleState (static_cast<int> (i) == brightness, juce::dontSendNotification);
        button.onClick = [this]
        {
            // The callback reads whichever button is on, not which one was clicked, so the result
            // is the same whichever button's callback runs.
            launchpadBrightness = static_cast<std::uint8_t> (indexOfFirstOn (brightnessButtons));
            buildColourCodes();
        };
        addAndMakeVisible (button);
    }

    useCustomColour.setToggleState (launchpadUseCustomColour != 0, juce::dontSendNotification);
    useCustomColour.onClick = [this]
    {
        launchpadUseCustomColour = useCustomColour.getToggleState() ? 1 : 0;
        buildColourCodes();
    };
    addAndMakeVisible (useCustomColour);

    for (int c = 0; c < numPadColours; ++c)
    {
        // Each slider is bound to its own element of its settings array, so Launchpad and General
        // Controller colours are written separately.
        setUpColourSlider (launchpadColourSliders[static_cast<size_t> (c)], launchpadCustomColour[c]);
        setUpColourSlider (generalColourSliders[static_cast<size_t> (c)], generalControllerColour[c]);
    }

    const int offSelect = validChoice (generalControllerOffSelect, 1);
    for (size_t i = 0; i < offSelectButtons.size(); ++i)
    {
        auto& button = offSelectButtons[i];
        button.setRadioGroupId (offSelectGroup);
        button.setToggleState (static_cast<int> (i) == offSelect, juce::dontSendNotification);
        // Only the second button decides: the setting is 1 when it is on and 0 otherwise.
        button.onClick = [this] { generalControllerOffSelect = offSelectButtons[1].getToggleState() ? 1 : 0; };
        addAndMakeVisible (button);
    }

    intervalOn.setToggleState (generalControllerIntervalOn != 0, juce::dontSendNotification);
    intervalOn.onClick = [this] { generalControllerIntervalOn = intervalOn.getToggleState() ? 1 : 0; };
    addAndMakeVisible (intervalOn);
    setUpIntervalSlider (intervalSE, generalControllerIntervalSE);
    setUpIntervalSlider (intervalRT, generalControllerIntervalRT);

    for (int r = 0; r < numComputerKeyboardRows; ++r)
        keyRowEditors[static_cast<size_t> (r)] = std::make_unique<KeyRowEditor> (computerKeyboardRows[r], 8);
    // The last editor slot takes the function pads' four keys and is placed level with the
    // "Function Pads" label at 728.
    keyRowEditors.back() = std::make_unique<KeyRowEditor> (computerKeyboardFuncPads, 4);
    for (auto& editor : keyRowEditors)
        addAndMakeVisible (*editor);

    screenInfo.setToggleState (controllerScreenInfo, juce::dontSendNotification);
    screenInfo.onClick = [this]
    {
        controllerScreenInfo = screenInfo.getToggleState();
        // The Controller Screen is refreshed at once, so the information display follows the
        // switch without waiting for another change.
        host().refreshControllerScreen();
    };
    addAndMakeVisible (screenInfo);

    // Without a device manager, the port rows keep their labels but show no boxes.
    if (midiDev != nullptr)
        for (const auto& box : portBoxes)
            addAndMakeVisible (midiDev->getComboBox (box.role));
}

ControllerPageContents::~ControllerPageContents()
{
    // The boxes belong to the device manager, so they are only detached here, not deleted.
    if (midiDev != nullptr)
        for (const auto& box : portBoxes)
            removeChildComponent (&midiDev->getComboBox (box.role));
}

void ControllerPageContents::setUpColourSlider (juce::Slider& slider, std::uint8_t& setting)
{
    // The range 0 to 127 matches the colour table values named in the page's label.
    SettingsDrawing::setUpIncDecSlider (slider, 0, 127, setting);
    slider.onValueChange = [&slider, &setting]
    {
        setting = static_cast<std::uint8_t> (slider.getValue());
        buildColourCodes();
    };
    addAndMakeVisible (slider);
}

void ControllerPageContents::setUpIntervalSlider (juce::Slider& slider, std::uint8_t& setting)
{
    // The range is 0 to 20 ms, as the interval toggle's text states.
    SettingsDrawing::setUpIncDecSlider (slider, 0, 20, setting);
    slider.onValueChange = [&slider, &setting] { setting = static_cast<std::uint8_t> (slider.getValue()); };
    addAndMakeVisible (slider);
}

void ControllerPageContents::layOut()
{
    const int w = getWidth();
    typeList.setBounds (50, 40, w - 60, 20);
    if (midiDev != nullptr)
        for (const auto& box : portBoxes)
            midiDev->getComboBox (box.role).setBounds (box.x, box.y, SettingsDrawing::widthOf (box.width, w), 20);

    for (size_t i = 0; i < brightnessButtons.size(); ++i)
        brightnessButtons[i].setBounds (130 + 60 * static_cast<int> (i), 180, 60, 20);
    useCustomColour.setBounds (7, 210, w - 20, 20);
    for (int c = 0; c < numPadColours; ++c)
    {
        // The Launchpad sliders form two columns: OFF and RED on the row at 258, GREEN and AMBER
        // on the row at 288, beside their labels.
        launchpadColourSliders[static_cast<size_t> (c)].setBounds (c % 2 == 0 ? 83 : 253, 258 + 30 * (c / 2), 85, 20);
        generalColourSliders[static_cast<size_t> (c)].setBounds (185, 398 + 30 * c, 85, 20);
    }
    // Both OFF-message choices sit on the OFF row at 398: the first before the quoted 90h form,
    // the second just before the 80h form at 325.
    offSelectButtons[0].setBounds (75, 398, 22, 20);
    offSelectButtons[1].setBounds (300, 398, 22, 20);
    intervalOn.setBounds (7, 528, w - 20, 20);
    intervalSE.setBounds (103, 558, 85, 20);
    intervalRT.setBounds (283, 558, 85, 20);
    for (size_t r = 0; r < keyRowEditors.size(); ++r)
        keyRowEditors[r]->setBounds (210, 638 + 30 * static_cast<int> (r), w - 220, 20);
    screenInfo.setBounds (7, 808, w - 20, 20);
}

void ControllerPageContents::paint (juce::Graphics& g)
{
    using namespace SettingsDrawing;
    drawPage (g, *this, sections, pageLabels());
    // Controls are placed during paint, after the labels are drawn, so their positions follow the
    // page's width at that moment.
    layOut();
    setSize (contentsWidth, pageHeight);
}
