#pragma once

#include "audio/PluginDialogs.h"
#include "audio/PluginTrial.h"
#include "audio/TimedMidiQueue.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class PluginHost;

// The content of a slot's editor window: the slot's editor is its only child,
// and it takes the editor's size so that the window follows it.
class PluginComponent final : public juce::Component
{
public:
    explicit PluginComponent (PluginHost& owner);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

private:
    PluginHost& host;
};

// The window of a slot's editor; closing it deletes the window, the editor
// stays with the slot.
class PluginWindow final : public juce::DocumentWindow
{
public:
    PluginWindow (const juce::String& title, PluginHost& owner);

    void closeButtonPressed() override;
};

// One plug-in slot: an instrument plug-in played by the tracks routed to it,
// rendered into the audio output's mixer, saved and restored with its state.
class PluginHost final : public juce::AudioSource
{
public:
    explicit PluginHost (TimedMidiQueue::Clock clock = timeline::now);
    ~PluginHost() override;

    // The kinds of text that getSlotInfo gives.
    enum SlotInfo { fileInfo = 0, formatInfo, indexInfo, stateInfo, nameInfo, loadedInfo };

    // "Load": asks for a file and scans what was picked. The file is tried
    // first (tryFirst); one that crashes or hangs there is refused with an
    // alert, and the slot stays as it was.
    void chooseFile();
    void scanChosenFile (const juce::String& path);
    // The trial of a picked file; none in the trial's own child.
    std::function<plugintrial::Outcome (const juce::String& file, const juce::StringArray& formats)> tryFirst = plugintrial::tryInChild;
    // The trial's work: scans the file with the formats in order, as a pick
    // is scanned, and loads each plug-in found, rendering a block with a
    // note; leaves the slot empty.
    void tryEveryType (const juce::String& file, const juce::StringArray& formats);
    void selectType (int index);
    void loadPlugin (const juce::PluginDescription& description);
    // Unloads the plug-in; the texts of a plug-in that could not be restored stay.
    void unloadPlugin (bool clearName);
    // "X": unloads the plug-in and forgets one that could not be restored.
    void emptySlot();
    // "Window": shows the editor, if the plug-in has one.
    void openEditorWindow();
    // Start-up: loads the saved plug-in and gives it its state. One that is
    // missing or cannot be opened leaves the slot without an instance but
    // keeps its texts as they were (getSlotInfo gives them back, and the name
    // says "(missing)") until a plug-in is loaded or the slot is emptied, so
    // that the next start tries again; it writes one line to the log and
    // shows no alert. Texts that name no plug-in leave the slot empty.
    void restoreSlot (const juce::String& file, const juce::String& format,
                      const juce::String& index, const juce::String& state);
    juce::String getSlotInfo (int kind) const;
    void warn (const juce::String& message);

    // The saved texts of a slot whose plug-in is not loaded.
    struct SavedTexts
    {
        juce::String file, format, index, state;
    };
    // Leaves the slot without an instance but keeping the saved texts (as a
    // missing plug-in's), with one line on the log saying why, and with an
    // alert when the user must know.
    void keepSaved (const SavedTexts& texts, const juce::String& why, bool tellUser);
    // Start-up, before restoreSlot: the saved plug-in is tried in a child
    // (tryFirst) as a pick is; one that crashes or hangs there is kept out
    // (keepSaved, with an alert) and false comes back.
    bool passesRestoreTrial (const SavedTexts& texts);

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;
    // Audio thread, under instanceLock: the MIDI of the next block of
    // numSamples samples (pending volume and program at sample 0 first, then
    // the messages due, then a pending all-notes-off).
    void collectBlockMidi (juce::MidiBuffer& block, int numSamples);

    // Audio thread: no plug-in is loaded and no message waits to be
    // discarded, so the next block is silence.
    bool isSilent() const { return ! isLoaded() && midiQueue.isIdle(); }

    // Any thread; never blocks.
    bool isLoaded() const { return loaded.load (std::memory_order_acquire); }
    bool addMessage (const OutMessage& message) { return midiQueue.add (message); }
    void setPendingVolume (std::uint32_t word) { pendingVolume.store (word, std::memory_order_release); }
    void setPendingProgram (std::uint32_t word) { pendingProgram.store (word, std::memory_order_release); }
    void requestAllNotesOff() { midiQueue.requestAllNotesOff(); }
    void withdraw (double time) { midiQueue.withdraw (time); }

    double getLatencySeconds() const { return midiQueue.getLatencySeconds(); }

    void setSlotIndex (int index) { slotIndex = index; }
    void setDeviceManager (juce::AudioDeviceManager* manager) { deviceManager = manager; }
    void setDialogs (std::unique_ptr<PluginDialogs> newDialogs) { dialogs = std::move (newDialogs); }
    // Called after the plug-in's name has changed (for the name labels).
    std::function<void()> onNameChanged;

    juce::AudioProcessorEditor* getEditor() const { return editor.get(); }
    juce::DocumentWindow* getEditorWindow() const { return editorWindow.getComponent(); }
    const juce::OwnedArray<juce::PluginDescription>& getFoundTypes() const { return foundTypes; }
    const juce::String& getPluginName() const { return pluginName; }

    // The file patterns offered by "Load".
    static juce::String filePatterns (bool withVst2);
    // A pick inside a bundle folder (its binary, say) stands for the bundle.
    static juce::String bundleOf (const juce::String& path);

    static constexpr double fallbackSampleRate = 44100.0;
    static constexpr int fallbackBlockSize = 512;

private:
    struct Setup
    {
        double sampleRate;
        int blockSize;
    };

    // The device's rate and block size, else those last prepared; message thread.
    Setup currentSetup() const;
    juce::AudioPluginFormat* findFormat (const juce::String& ourName) const;
    bool scanWith (const juce::String& ourName, const juce::String& path);
    // Unloads, then creates and prepares the instance and its editor; the
    // framework's error text when that failed.
    bool createInstance (const juce::PluginDescription& description, juce::String& error);
    static bool namesAPlugin (const juce::String& file, const juce::String& format, const juce::String& index);
    // Why the saved plug-in could not be restored; empty when it was.
    juce::String restoreSaved (const juce::String& file, const juce::String& format,
                               const juce::String& index, const juce::String& state);
    // The plug-ins of a file (of an LV2 bundle: its instruments, by URI).
    static void listTypes (juce::AudioPluginFormat& format, const juce::String& file,
                           juce::OwnedArray<juce::PluginDescription>& types);
#if JUCE_PLUGINHOST_LV2
    static void listLv2Instruments (juce::AudioPluginFormat& format, const juce::File& bundle,
                                    juce::OwnedArray<juce::PluginDescription>& types);
#endif
    void prepareScratch (int blockSize);
    void renderInstance (const juce::AudioSourceChannelInfo& info);
    // Our format names, in the order a picked file is scanned with them.
    static juce::StringArray scanOrder();
    bool passesTrial (const juce::String& file);
    void nameChanged();

    juce::Component::SafePointer<PluginWindow> editorWindow;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::atomic<std::uint32_t> pendingVolume { 0 };
    std::atomic<std::uint32_t> pendingProgram { 0 };
    std::atomic<bool> loaded { false };
    int slotIndex = 0;
    juce::AudioDeviceManager* deviceManager = nullptr;
    std::mutex instanceLock; // only tried by the audio thread
    juce::AudioPluginFormatManager formatManager;
    TimedMidiQueue midiQueue;
    juce::OwnedArray<juce::PluginDescription> foundTypes;
    std::unique_ptr<PluginDialogs> dialogs;
    juce::String lastDirectory;
    juce::String pluginFile;
    juce::String chosenFile;
    juce::String pluginFormat;
    juce::String pluginIndex;
    juce::String pluginName;
    juce::String chosenFormat;
    std::optional<SavedTexts> unrestored;

    // Audio thread: the block's MIDI and a buffer as wide as the plug-in.
    juce::MidiBuffer midiBlock;
    juce::AudioBuffer<float> scratch;
    Setup prepared { fallbackSampleRate, fallbackBlockSize };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginHost)
};
