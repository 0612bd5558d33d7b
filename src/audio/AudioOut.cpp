/*
 * Mixes the test sound and the plug-in slots into the audio output, opened with two output
 * channels, and keeps the device set-up. The constructor opens the saved set-up, or else the
 * default one and then any running JACK server, and starts a periodic JACK rejoin check. The audio
 * callback sums every source through mixBuffer, which mixLock guards. Closing the device selector
 * takes a snapshot of the set-up.
 */
#include "audio/AudioOut.h"

#include "audio/AudioDeviceChoice.h"
#include "audio/PluginCrashMark.h"
#include "midi/Timeline.h"

#include <algorithm>
#include <atomic>

namespace
{
constexpr int numOutputChannels = 2;
constexpr int selectorWidth = 500;
constexpr int selectorHeight = 450;
constexpr int maxSelectableOutputs = 256;

// Whether the audio device runs in the cycles of the JACK server that
// carries the timeline; set when the device starts.
std::atomic<bool> blocksInTimelineCycles { false };
} // namespace

// Under JACK this is the start of the current server cycle, otherwise the timeline's present time;
// prepareToPlay picks which one when a device starts.
double AudioOut::blockClock()
{
    return blocksInTimelineCycles.load (std::memory_order_relaxed) ? timeline::cycleStart() : timeline::now();
}

AudioOut::AudioOut (std::unique_ptr<juce::XmlElement> deviceState, TimedMidiQueue::Clock clock)
    : juce::AudioAppComponent (devices),
      savedDeviceState (std::move (deviceState)),
      pluginSlots { PluginHost (clock), PluginHost (clock), PluginHost (clock), PluginHost (clock) },
      testSound (clock)
{
    // sources holds the test sound first, then slot i at i + 1; preparing, releasing and mixing
    // walk through it in that order.
    sources[0] = &testSound;
    for (int slot = 0; slot < numSlots; ++slot)
    {
        auto& host = pluginSlots[static_cast<std::size_t> (slot)];
        sources[static_cast<std::size_t> (slot) + 1] = &host;
        host.setDeviceManager (&deviceManager);
        host.setSlotIndex (slot);
        host.onNameChanged = [this] { sendChangeMessage(); };
    }

    // Lets jackRejoin notice a lost JACK server every serverWatchPeriodMs; the destructor stops it
    // before it tears down the device.
    serverWatch = std::make_unique<PeriodicCall> (serverWatchPeriodMs, [this] { jackRejoin.follow(); });
    if (savedDeviceState != nullptr && savedDeviceState->hasTagName (deviceSetupTag))
    {
        setAudioChannels (0, numOutputChannels, savedDeviceState.get());
        return;
    }
    // Without a DEVICESETUP state this opens the platform default, which a running JACK server
    // replaces when openRunningJackServer finds one; setAudioChannels then connects this component
    // as the audio callback.
    deviceManager.initialise (0, numOutputChannels, nullptr, true);
    openRunningJackServer (deviceManager);
    setAudioChannels (0, numOutputChannels);
}

AudioOut::~AudioOut()
{
    // Stopped first so that no rejoin reopens the device during shut-down; a selector dialog that
    // is still open is deleted next.
    serverWatch.reset();
    delete deviceSelector.getComponent();
    shutdownAudio();
    deviceManager.closeAudioDevice();
}

void AudioOut::restorePlugins (const SlotTexts& texts, const juce::File& restoringMark)
{
    // The mark holds the slot that was being restored when a start ended; no mark gives -1, which
    // is no slot. Example: a mark holding 2 leaves slot 2 unloaded, with its saved texts kept.
    const auto crashedSlot = restoringMark.existsAsFile() ? restoringMark.loadFileAsString().getIntValue() : -1;
    const auto crashedWhilePlaying = plugincrash::markedFiles (restoringMark.getSiblingFile (plugincrash::markName));
    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto& t = texts[static_cast<std::size_t> (slot)];
        auto& host = pluginSlots[static_cast<std::size_t> (slot)];
        host.setSlotIndex (slot);
        if (slot == crashedSlot)
        {
            host.keepSaved ({ t[0], t[1], t[2], t[3] }, "ended Velka while loading at the last start; it is not loaded", true);
            continue;
        }
        if (t[0].isNotEmpty() && crashedWhilePlaying.contains (t[0]))
        {
            host.keepSaved ({ t[0], t[1], t[2], t[3] }, "ended Velka while playing; it is not loaded until it is picked again", true);
            continue;
        }
        if (! host.passesRestoreTrial ({ t[0], t[1], t[2], t[3] }))
            continue;
        // Written before the load, so if loading ends the program, the next start finds this slot
        // in the mark and skips it; an empty slot writes nothing.
        if (t[0].isNotEmpty())
            restoringMark.replaceWithText (juce::String (slot));
        host.restoreSlot (t[0], t[1], t[2], t[3]);
    }
    // Reached only after every load has returned, so no slot stays marked.
    restoringMark.deleteFile();
}

AudioOut::SlotTexts AudioOut::getSlotTexts() const
{
    SlotTexts texts;
    for (int slot = 0; slot < numSlots; ++slot)
        for (int kind = 0; kind < numSlotTexts; ++kind)
            texts[static_cast<std::size_t> (slot)][static_cast<std::size_t> (kind)] = getSlotInfo (slot, kind);
    return texts;
}

// The sources are prepared one by one: each is silent while it is, the
// others play on; only the mixing buffer holds up the whole block.
void AudioOut::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    const auto* device = deviceManager.getCurrentAudioDevice();
    blocksInTimelineCycles.store (device != nullptr && device->getTypeName() == jackDeviceTypeName);
    {
        // Resized under the lock; the audio thread only try-locks, so it skips mixing rather than
        // read a buffer that is being resized.
        const std::lock_guard<std::mutex> lock (mixLock);
        mixBuffer.setSize (numOutputChannels, samplesPerBlockExpected);
    }
    for (auto* source : sources)
        source->prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void AudioOut::releaseResources()
{
    for (auto* source : sources)
        source->releaseResources();
}

void AudioOut::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    info.clearActiveBufferRegion();
    // While nothing sounds the block is only cleared, without a pass
    // through every source: a stopped program's audio cycle stays cheap.
    if (isSilent())
        return;
    const std::unique_lock<std::mutex> lock (mixLock, std::try_to_lock);
    // When the lock is taken, the block stays cleared: it gives silence and never waits.
    if (lock.owns_lock())
        mixSources (info);
}

void AudioOut::mixSources (const juce::AudioSourceChannelInfo& info)
{
    const int channels = info.buffer->getNumChannels();
    // Grows and never shrinks, keeping its samples: with 2×256 prepared, a stereo 512-sample block
    // grows it to 2×512. part then views its first channels without copying.
    mixBuffer.setSize (std::max (channels, mixBuffer.getNumChannels()), std::max (info.numSamples, mixBuffer.getNumSamples()),
                       true, false, true);
    juce::AudioBuffer<float> part (mixBuffer.getArrayOfWritePointers(), channels, info.numSamples);
    const juce::AudioSourceChannelInfo partInfo (&part, 0, info.numSamples);
    for (auto* source : sources)
    {
        source->getNextAudioBlock (partInfo);
        // Each source's block is added at info.startSample, so the sources sum.
        for (int channel = 0; channel < channels; ++channel)
            info.buffer->addFrom (channel, info.startSample, part, channel, 0, info.numSamples);
    }
}

bool AudioOut::isSilent() const
{
    return testSound.isSilent()
        && std::all_of (pluginSlots.begin(), pluginSlots.end(), [] (const PluginHost& slot) { return slot.isSilent(); });
}

void AudioOut::sendToTestSound (const OutMessage& message)
{
    testSound.addMessage (message);
}

void AudioOut::sendToPlugin (int slot, const OutMessage& message)
{
    // A slot that isSlot rejects drops the message.
    if (isSlot (slot))
        pluginSlots[static_cast<std::size_t> (slot)].addMessage (message);
}

bool AudioOut::isPluginLoaded (int slot) const
{
    return isSlot (slot) && pluginSlots[static_cast<std::size_t> (slot)].isLoaded();
}

void AudioOut::setPluginPendingVolume (int slot, std::uint32_t word)
{
    if (isSlot (slot))
        pluginSlots[static_cast<std::size_t> (slot)].setPendingVolume (word);
}

void AudioOut::setPluginPendingProgram (int slot, std::uint32_t word)
{
    if (isSlot (slot))
        pluginSlots[static_cast<std::size_t> (slot)].setPendingProgram (word);
}

void AudioOut::requestAllNotesOff (int slot)
{
    // A number above numSlots - 1 reaches the test sound; any other number that isSlot rejects
    // does nothing.
    if (isSlot (slot))
        pluginSlots[static_cast<std::size_t> (slot)].requestAllNotesOff();
    else if (slot > numSlots - 1)
        testSound.requestAllNotesOff();
}

void AudioOut::withdrawQueued (double time)
{
    testSound.withdraw (time);
    // Unloaded plug-in slots are skipped; the test sound always withdraws.
    for (auto& slot : pluginSlots)
        if (slot.isLoaded())
            slot.withdraw (time);
}

juce::String AudioOut::getSlotInfo (int slot, int kind) const
{
    return isSlot (slot) ? pluginSlots[static_cast<std::size_t> (slot)].getSlotInfo (kind) : juce::String();
}

PluginHost* AudioOut::getSlot (int slot)
{
    return isSlot (slot) ? &pluginSlots[static_cast<std::size_t> (slot)] : nullptr;
}

void AudioOut::showDeviceSelector()
{
    auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (
        deviceManager, 0, 0, 0, maxSelectableOutputs, false, false, true, false);
    selector->setSize (selectorWidth, selectorHeight);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "VELKA Audio Device Selector";
    options.dialogBackgroundColour = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.content.setOwned (selector.release());
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;

    auto* dialog = options.create();
    // Kept so the destructor can delete a dialog that is still open; the last argument of
    // enterModalState makes the dialog delete itself once it is dismissed.
    deviceSelector = dialog;
    juce::Component::SafePointer<AudioOut> safeThis (this);
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([safeThis] (int)
    {
        if (auto* self = safeThis.getComponent())
        {
            // Every close takes a snapshot of the device state and bumps deviceStateChanges,
            // whether anything changed or not; safeThis skips this when AudioOut was destroyed
            // first.
            self->savedDeviceState = self->deviceManager.createStateXml();
            ++self->deviceStateChanges;
        }
    }), true);
}
