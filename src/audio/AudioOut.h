#pragma once

#include "events/PeriodicCall.h"
#include "audio/AudioDeviceChoice.h"
#include "audio/PluginHost.h"
#include "audio/TestSound.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <memory>
#include <mutex>

// Built before the component base, which plays through it.
struct AudioOutDevices
{
    AudioDevices devices;
};

// The audio device and everything that sounds inside the application: the
// test sound and the four plug-in slots, mixed into the device's two
// outputs. A JACK device whose server goes is opened again when a server
// runs again. Never shown; the device dialog is centred around it. Tells its
// change listeners when a slot's plug-in name changes.
class AudioOut final : private AudioOutDevices,
                       public juce::AudioAppComponent,
                       public juce::ChangeBroadcaster
{
public:
    static constexpr int numSlots = 4;
    static constexpr int numSlotTexts = 4; // file, format, index, state
    using SlotTexts = std::array<std::array<juce::String, numSlotTexts>, numSlots>;

    // Opens the device saved as `deviceState` (a "DEVICESETUP" element), else
    // a running JACK server's playback ports, else the platform's default.
    // The clock times the messages of every source (tests pass their own).
    explicit AudioOut (std::unique_ptr<juce::XmlElement> deviceState, TimedMidiQueue::Clock clock = blockClock);
    ~AudioOut() override;

    // Loads the saved plug-ins, each while `restoringMark` names its slot:
    // a slot still named there at the next start (its plug-in ended the
    // program while loading) is not loaded, with an alert, and neither is a
    // plug-in that the crash mark beside it names (it ended the program
    // while playing); such a slot keeps its texts.
    void restorePlugins (const SlotTexts& texts, const juce::File& restoringMark);
    // The texts of every slot as the settings file keeps them.
    SlotTexts getSlotTexts() const;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    // Any thread; never allocates, locks or waits.
    void sendToTestSound (const OutMessage& message);
    void sendToPlugin (int slot, const OutMessage& message);
    bool isPluginLoaded (int slot) const;
    void setPluginPendingVolume (int slot, std::uint32_t word);
    void setPluginPendingProgram (int slot, std::uint32_t word);
    // Slots 0 to 3 are the plug-in slots, any higher index the test sound.
    void requestAllNotesOff (int slot);
    // The note-ons queued for `time` or later (negative: now) and not yet
    // played are taken back, on the test sound and every loaded plug-in.
    void withdrawQueued (double time);

    juce::String getSlotInfo (int slot, int kind) const;
    PluginHost* getSlot (int slot);
    SynthAudioSource& getTestSound() { return testSound; }

    // "VELKA Audio Device Selector"; closing it keeps the chosen set-up.
    void showDeviceSelector();
    // The set-up to be written to the settings (null: none chosen).
    const juce::XmlElement* getSavedDeviceState() const { return savedDeviceState.get(); }
    // Goes up each time the saved set-up is replaced.
    std::uint64_t getDeviceStateChangeCount() const { return deviceStateChanges; }

    static bool isSlot (int slot) { return slot >= 0 && slot < numSlots; }

    // How often the JACK device is checked for a server that went.
    static constexpr int serverWatchPeriodMs = 250;

    // The timeline as the audio blocks see it: on a JACK device in the
    // cycles of the server that carries the timeline, the time of the
    // running cycle's first frame, so every note lands on the frame of its
    // time; on another device, now.
    static double blockClock();

private:
    // Audio thread: no source would give anything but silence.
    bool isSilent() const;
    // Audio thread, under mixLock: adds each source that sounds to `info`.
    void mixSources (const juce::AudioSourceChannelInfo& info);

    std::unique_ptr<juce::XmlElement> savedDeviceState;
    std::uint64_t deviceStateChanges = 0;
    std::array<PluginHost, numSlots> pluginSlots;
    SynthAudioSource testSound;
    // The test sound and the slots, mixed here rather than by a mixer that
    // would make the audio thread wait while one of them is prepared.
    std::array<juce::AudioSource*, numSlots + 1> sources {};
    juce::AudioBuffer<float> mixBuffer;
    std::mutex mixLock; // only tried by the audio thread
    juce::Component::SafePointer<juce::DialogWindow> deviceSelector;
    JackDeviceRejoin jackRejoin { deviceManager };
    std::unique_ptr<PeriodicCall> serverWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioOut)
};
