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

// Brings the JACK device back after its server went (stopped, crashed,
// restarted with another period size): notices that the open JACK device's
// server has gone and closes the device; then, while no other device has
// been chosen, looks for a running server once every retry interval and
// opens the same set-up on it, which registers and connects our ports
// anew. Message thread.
class JackDeviceRejoin
{
public:
    explicit JackDeviceRejoin (juce::AudioDeviceManager& manager) : manager (manager) {}

    // Now and then.
    void follow();

    static constexpr juce::uint32 retryIntervalMs = 1000;

private:
    bool lostServer() const;
    void tryToRejoin();

    juce::AudioDeviceManager& manager;
    bool rejoining = false;
    juce::uint32 lastAttempt = 0;
};
