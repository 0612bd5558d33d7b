#pragma once

#include "midi/MidiBackend.h"

#include <vector>

// Several backends as one: their device lists one after the other. Each
// identifier is tagged with its backend, so an open reaches the right one;
// the names stay as the backends report them.
class MergedMidiBackend final : public MidiBackend
{
public:
    void add (std::unique_ptr<MidiBackend> backend);

    juce::Array<juce::MidiDeviceInfo> getAvailableDevices (MidiDirection direction) override;
    std::unique_ptr<MidiInputPort> openInput (const juce::MidiDeviceInfo& device, const juce::String& portLabel,
                                              MidiInputSink& sink) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::MidiDeviceInfo& device, const juce::String& portLabel) override;
    bool wentWithServer (const juce::MidiDeviceInfo& device) override;

private:
    // The backend that listed the device, and the device as that backend knows it.
    MidiBackend* untag (const juce::MidiDeviceInfo& device, juce::MidiDeviceInfo& untagged) const;

    std::vector<std::unique_ptr<MidiBackend>> backends;
};
