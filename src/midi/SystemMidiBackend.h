#pragma once

#include "midi/MidiBackend.h"

// The operating system's MIDI devices through juce::MidiInput and
// juce::MidiOutput (WinMM/WinRT, CoreMIDI, ALSA). Messages go out when sent.
class SystemMidiBackend final : public MidiBackend
{
public:
    juce::Array<juce::MidiDeviceInfo> getAvailableDevices (MidiDirection direction) override;
    std::unique_ptr<MidiInputPort> openInput (const juce::MidiDeviceInfo& device, const juce::String& portLabel,
                                              MidiInputSink& sink) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::MidiDeviceInfo& device, const juce::String& portLabel) override;
};
