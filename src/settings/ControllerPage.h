#pragma once

#include "controller/profiles/ControllerProfiles.h"
#include "settings/KeyRowEditor.h"
#include "settings/ScrollingPage.h"

#include <array>
#include <memory>

class MidiDev;

// The "Controller" tab: controller type and ports, Launchpad and General
// Controller colours, pacing, computer-keyboard rows, the Controller Screen's
// information display and the external keyboard input. Every control writes
// its setting at once. The three port combo boxes belong to the MIDI device
// manager and are only shown here while the page exists.
class ControllerPageContents final : public juce::Component
{
public:
    explicit ControllerPageContents (MidiDev* midiDev);
    ~ControllerPageContents() override;

    void paint (juce::Graphics& g) override;

    static constexpr int pageHeight = 938;
    static constexpr int numKeyRowEditors = 4;

    juce::ComboBox typeList;
    std::array<juce::ToggleButton, 3> brightnessButtons { juce::ToggleButton ("Low"), juce::ToggleButton ("Mid"), juce::ToggleButton ("Hi") };
    juce::ToggleButton useCustomColour { "Use Custom Pads Color (for Launchpad with RGB pads)" };
    std::array<juce::Slider, numPadColours> launchpadColourSliders;
    std::array<juce::Slider, numPadColours> generalColourSliders;
    std::array<juce::ToggleButton, 2> offSelectButtons;
    juce::ToggleButton intervalOn { "Apply Minimum Input Intervals for Slower Connection (ms, 0 to 20)" };
    juce::Slider intervalSE, intervalRT;
    std::array<std::unique_ptr<KeyRowEditor>, numKeyRowEditors> keyRowEditors;
    juce::ToggleButton screenInfo { "Display Information" };

private:
    void layOut();
    void setUpColourSlider (juce::Slider& slider, std::uint8_t& setting);
    void setUpIntervalSlider (juce::Slider& slider, std::uint8_t& setting);

    MidiDev* midiDev;
};

class ControllerPage final : public PageOf<ControllerPageContents>
{
public:
    using PageOf::PageOf;
};
