#include "audio/AudioDeviceChoice.h"

#include "audio/JackAudioDevice.h"

bool openRunningJackServer (juce::AudioDeviceManager& manager)
{
    for (auto* type : manager.getAvailableDeviceTypes())
    {
        if (type->getTypeName() != jackDeviceTypeName)
            continue;

        // Without a scan the type lists nothing; without a server the scan
        // finds nothing.
        type->scanForDevices();
        const auto outputs = type->getDeviceNames (false);
        if (outputs.isEmpty())
            return false;

        manager.setCurrentAudioDeviceType (jackDeviceTypeName, true);
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = outputs[type->getDefaultDeviceIndex (false)];
        setup.inputDeviceName = {};
        setup.useDefaultInputChannels = false;
        setup.inputChannels.clear();
        setup.useDefaultOutputChannels = false;
        setup.outputChannels.clear();
        setup.outputChannels.setRange (0, 2, true);
        manager.setAudioDeviceSetup (setup, false);
        // The error text stays empty when the server vanished meanwhile.
        return manager.getCurrentAudioDevice() != nullptr;
    }
    return false;
}

void AudioDevices::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::AudioDeviceManager::createAudioDeviceTypes (types);
    if (auto jack = createJackAudioDeviceType())
        types.add (jack.release());
}
