#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// The tag of a saved audio device set-up.
inline const juce::String deviceSetupTag { "DEVICESETUP" };
// The name of the JACK device type.
inline const juce::String jackDeviceTypeName { "JACK" };

// The device manager, with our own JACK device type (JackAudioDevice.h)
// beside the platform's types.
class AudioDevices final : public juce::AudioDeviceManager
{
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;
};

// When a JACK server (or PipeWire's JACK) runs, opens it with no inputs and
// two outputs connected to its system playback ports; false when no JACK
// device opened.
bool openRunningJackServer (juce::AudioDeviceManager& manager);
