#pragma once

#include "engine/OutputRouting.h"
#include "engine/SequenceData.h"
#include "engine/SyncSource.h"
#include "settings/AudioOutActions.h"
#include "settings/ScrollingPage.h"

#include <array>

class MidiDev;

// The "Playback" tab: the routing of each track, the test-sound volume, the
// instrument output, the four plug-in slots, the audio device, MIDI clock
// sync out and the sync source with its MIDI input, Link quantum and the JACK timebase lead. The port combo boxes belong to the MIDI device manager
// and are only shown here while the page exists.
class PlaybackPageContents final : public juce::Component
{
public:
    PlaybackPageContents (MidiDev* midiDev, AudioOutActions actions);
    ~PlaybackPageContents() override;

    void paint (juce::Graphics& g) override;

    // Shows the current name of every plug-in slot.
    void refreshPluginNames();

    static constexpr int pageHeight = 820;
    static const juce::String syncNothingSelectedText;
    static const juce::String syncInNothingSelectedText;

    struct PluginSlotControls
    {
        juce::TextButton load { "Load" };
        juce::TextButton window { "Window" };
        juce::TextButton unload { "X" };
        juce::TextEditor name;
    };

    std::array<juce::ComboBox, numTracks> routingLists;
    juce::Slider volume;
    std::array<PluginSlotControls, numPluginSlots> pluginSlots;
    juce::TextButton deviceSelector { "Device Selector" };
    juce::ToggleButton syncOnButton { "On" };
    juce::ComboBox syncSourceList;
    juce::ComboBox linkQuantumList; // beats, for "Ableton Link"
    juce::ToggleButton timebaseMasterButton { "JACK Timebase Master (with \"Internal\")" };

private:
    void layOut();

    MidiDev* midiDev;
    AudioOutActions audioOut;
};

class PlaybackPage final : public PageOf<PlaybackPageContents>
{
public:
    using PageOf::PageOf;
};
