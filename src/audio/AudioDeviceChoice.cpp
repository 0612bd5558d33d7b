#include "audio/AudioDeviceChoice.h"

#include "audio/JackAudioDevice.h"

namespace
{
// The JACK device type, its device list scanned afresh (which looks for a
// running server); null where there is none.
juce::AudioIODeviceType* scannedJackType (juce::AudioDeviceManager& manager)
{
    for (auto* type : manager.getAvailableDeviceTypes())
    {
        if (type->getTypeName() != jackDeviceTypeName)
            continue;
        // Without a scan the type lists nothing; without a server the scan
        // finds nothing.
        type->scanForDevices();
        return type;
    }
    return nullptr;
}
} // namespace

bool openRunningJackServer (juce::AudioDeviceManager& manager)
{
    if (auto* type = scannedJackType (manager))
    {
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

void JackDeviceRejoin::follow()
{
    if (! rejoining)
    {
        if (! lostServer())
            return;
        manager.closeAudioDevice();
        rejoining = true;
        lastAttempt = juce::Time::getMillisecondCounter();
        return;
    }
    // A device chosen meanwhile ends the wait.
    if (manager.getCurrentAudioDevice() != nullptr || manager.getCurrentAudioDeviceType() != jackDeviceTypeName)
    {
        rejoining = false;
        return;
    }
    const auto now = juce::Time::getMillisecondCounter();
    if (now - lastAttempt < retryIntervalMs)
        return;
    lastAttempt = now;
    tryToRejoin();
}

// An open JACK device whose server has gone says it is no longer open.
bool JackDeviceRejoin::lostServer() const
{
    auto* device = manager.getCurrentAudioDevice();
    return device != nullptr && device->getTypeName() == jackDeviceTypeName && ! device->isOpen();
}

void JackDeviceRejoin::tryToRejoin()
{
    const auto setup = manager.getAudioDeviceSetup();
    auto* type = scannedJackType (manager);
    if (type == nullptr || ! type->getDeviceNames (false).contains (setup.outputDeviceName))
        return;
    manager.restartLastAudioDevice();
    rejoining = manager.getCurrentAudioDevice() == nullptr;
}
