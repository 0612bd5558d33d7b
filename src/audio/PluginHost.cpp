/*
 * Hosts one instrument plug-in in a slot and plays it as an audio source. A user pick runs
 * chooseFile and scanChosenFile (bundle folder, optional trial run, formats in scanOrder), then
 * selectType, loadPlugin and createInstance; saved settings come back through restoreSlot and
 * restoreSaved, and texts that fail are kept in unrestored for the next start. The instance is
 * swapped only under instanceLock, which the audio thread merely tries, so getNextAudioBlock
 * renders silence rather than waiting. Pending volume and program words, the timed MIDI queue and
 * the crash-mark calls feed each rendered block.
 */
#include "audio/PluginHost.h"

#include "audio/Lv2Bundle.h"
#include "audio/PluginCrashMark.h"
#include "audio/PluginFormatSetting.h"

#include <algorithm>
#include <iterator>

namespace
{
const juce::String alertTitle { "Plug-in Loading..." };
const juce::String noPluginMessage { "No plug-ins are found in this file.\n\n(A plug-in must be 64-bit.)" };
const juce::String cannotLoadMessage { "Cannot load a plugin: " };
const juce::String severalTypesMessage { " plug-ins are found in this file.\nSelect one of them." };
const juce::String crashedMessage { "The plug-in crashed while loading, so it is not loaded:\n  " };
// Whole seconds: the integer division drops any part of a second from timeoutMs.
const juce::String hungMessage { "The plug-in did not finish loading within " + juce::String (plugintrial::timeoutMs / 1000)
                                 + " seconds, so it is not loaded:\n  " };
const juce::String vst2Name { "VST2" };
const juce::String vst3Name { "VST3" };
const juce::String lv2Name { "LV2" };

// Our format names (stored in the settings) and the framework's.
struct FormatName
{
    const char* ours;
    const char* framework;
};
// Only these three names are accepted from the settings; VST2 maps to the framework's VST format.
constexpr FormatName formatNames[] { { "VST2", "VST" }, { "VST3", "VST3" }, { "LV2", "LV2" } };

#if JUCE_WINDOWS
constexpr const char* vst2Pattern = "*.dll";
#elif JUCE_MAC
constexpr const char* vst2Pattern = "*.vst";
#else
constexpr const char* vst2Pattern = "*.so";
#endif
// VST3 bundles, and LV2 bundles where they are hosted.
#if JUCE_PLUGINHOST_LV2
constexpr const char* bundlePatterns = "*.vst3;*.lv2";
#else
constexpr const char* bundlePatterns = "*.vst3";
#endif
// The plug-in formats whose plug-ins are bundle folders.
constexpr const char* bundleExtensions[] { ".vst3", ".lv2" };

// MIDI controller 7 is channel volume; pending volume words become this controller.
constexpr int volumeController = 7;
// Reserved once in the constructor, so ordinary blocks add events without the buffer growing on
// the audio thread.
constexpr int midiBufferBytes = 4096;

// A pending word: 1000h + channel * 100h + value.
int wordChannel (std::uint32_t word) { return static_cast<int> ((word >> 8) & 0x0F) + 1; }
// With wordChannel, a word of 1305h gives channel 4 (JUCE counts channels from 1) and value 5; the
// 1000h part keeps even channel 0, value 0 from being zero, which collectBlockMidi reads as
// nothing pending.
int wordValue (std::uint32_t word) { return static_cast<int> (word & 0x7F); }
} // namespace

PluginComponent::PluginComponent (PluginHost& owner) : host (owner) {}

void PluginComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

// The content takes the editor's size, so the window wraps the editor.
void PluginComponent::resized()
{
    if (auto* editor = host.getEditor())
        setBounds (0, 0, editor->getWidth(), editor->getHeight());
}

// An editor that resizes itself resizes the content with it.
void PluginComponent::childBoundsChanged (juce::Component* child)
{
    if (child != nullptr)
        setSize (child->getWidth(), child->getHeight());
}

PluginWindow::PluginWindow (const juce::String& title, PluginHost& owner)
    : juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::closeButton, true)
{
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    auto content = std::make_unique<PluginComponent> (owner);
    // A placeholder size until openEditorWindow adds the editor and sizes the content to it.
    content->setSize (200, 200);
    setContentOwned (content.release(), true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

void PluginWindow::closeButtonPressed()
{
    // Deleting the content only detaches the editor, which stays with the slot.
    delete this;
}

PluginHost::PluginHost (TimedMidiQueue::Clock clock) : midiQueue (clock)
{
#if JUCE_PLUGINHOST_VST
    formatManager.addFormat (new juce::VSTPluginFormat());
#endif
    formatManager.addFormat (new juce::VST3PluginFormat());
#if JUCE_PLUGINHOST_LV2
    formatManager.addFormat (new juce::LV2PluginFormat());
#endif
    dialogs = std::make_unique<WindowPluginDialogs>();
    midiBlock.ensureSize (midiBufferBytes);
}

PluginHost::~PluginHost()
{
    // False, so destruction sends no name change.
    unloadPlugin (false);
}

// Example: on Linux with LV2 hosted and VST2 accepted, "*.so;*.vst3;*.lv2".
juce::String PluginHost::filePatterns (bool withVst2)
{
    return withVst2 ? juce::String (vst2Pattern) + ";" + bundlePatterns : juce::String (bundlePatterns);
}

// Walks from the path up to the nearest folder ending in .vst3 or .lv2 and returns it, so picking
// Synth.vst3/Contents/x86_64-linux/Synth.so gives Synth.vst3. The root, whose parent is itself,
// ends the walk; with no bundle on the way the path comes back unchanged.
juce::String PluginHost::bundleOf (const juce::String& path)
{
    for (juce::File f (path); f.getFullPathName().isNotEmpty(); f = f.getParentDirectory())
    {
        for (const auto* extension : bundleExtensions)
            if (f.hasFileExtension (extension))
                return f.getFullPathName();
        if (f.getParentDirectory() == f)
            break;
    }
    return path;
}

void PluginHost::chooseFile()
{
    dialogs->chooseFile (juce::File (lastDirectory), filePatterns (acceptVst2Plugins), [this] (const juce::String& path)
    {
        // A cancelled pick also clears the remembered folder.
        lastDirectory = path.isEmpty() ? juce::String() : juce::File (path).getParentDirectory().getFullPathName();
        if (path.isNotEmpty())
            scanChosenFile (path);
    });
}

// Null for a name not in formatNames or a format not built into this program.
juce::AudioPluginFormat* PluginHost::findFormat (const juce::String& ourName) const
{
    for (const auto& names : formatNames)
    {
        if (ourName != names.ours)
            continue;
        for (int i = 0; i < formatManager.getNumFormats(); ++i)
            if (formatManager.getFormat (i)->getName() == names.framework)
                return formatManager.getFormat (i);
    }
    return nullptr;
}

// Appends to foundTypes, so callers clear it first; true once anything is there.
bool PluginHost::scanWith (const juce::String& ourName, const juce::String& path)
{
    auto* format = findFormat (ourName);
    if (format == nullptr)
        return false;
    listTypes (*format, path, foundTypes);
    return ! foundTypes.isEmpty();
}

// LV2 bundles are read through lilv; other formats go through a fresh KnownPluginList, so nothing
// from earlier scans is skipped.
void PluginHost::listTypes (juce::AudioPluginFormat& format, const juce::String& file,
                            juce::OwnedArray<juce::PluginDescription>& types)
{
#if JUCE_PLUGINHOST_LV2
    if (format.getName() == juce::LV2PluginFormat::getFormatName())
    {
        listLv2Instruments (format, juce::File (file), types);
        return;
    }
#endif
    juce::KnownPluginList list;
    list.scanAndAddFile (file, true, types, format);
}

#if JUCE_PLUGINHOST_LV2
// Asks the format for each instrument URI of the bundle; the first URI it does not know triggers
// one search of the bundle's parent folder, after which that URI is asked again and later ones use
// what the search found.
void PluginHost::listLv2Instruments (juce::AudioPluginFormat& format, const juce::File& bundle,
                                     juce::OwnedArray<juce::PluginDescription>& types)
{
    bool searchedFolder = false;
    for (const auto& uri : lv2InstrumentUris (bundle))
    {
        const int countBefore = types.size();
        format.findAllTypesForFile (types, uri);
        if (types.size() == countBefore && ! searchedFolder)
        {
            // The format knows the bundles of the LV2 search path; one kept
            // elsewhere is read from its folder.
            format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
            searchedFolder = true;
            format.findAllTypesForFile (types, uri);
        }
    }
}
#endif

juce::StringArray PluginHost::scanOrder()
{
    if (acceptVst2Plugins)
        return { vst2Name, vst3Name, lv2Name };
    return { vst3Name, lv2Name };
}

// Without a trial hook every file passes; otherwise the file is first tried in the formats of
// scanOrder, and a crash or hang warns and rejects it. A trial that did not run accepts.
bool PluginHost::passesTrial (const juce::String& file)
{
    if (tryFirst == nullptr)
        return true;
    switch (tryFirst (file, scanOrder()))
    {
        case plugintrial::Outcome::crashed: warn (crashedMessage + file); return false;
        case plugintrial::Outcome::hung: warn (hungMessage + file); return false;
        case plugintrial::Outcome::passed:
        case plugintrial::Outcome::notRun: return true;
    }
    return true;
}

void PluginHost::scanChosenFile (const juce::String& path)
{
    // The bundle is what gets stored and scanned, even when a file inside it was picked.
    const auto file = bundleOf (path);
    if (! passesTrial (file))
        return;
    chosenFile = file;
    foundTypes.clear();
    chosenFormat = {};

    // The first format that finds any plug-in wins; chosenFormat stays empty when none does.
    for (const auto& format : scanOrder())
    {
        if (scanWith (format, chosenFile))
        {
            chosenFormat = format;
            break;
        }
    }

    if (foundTypes.isEmpty())
    {
        warn (noPluginMessage);
        return;
    }
    if (foundTypes.size() == 1)
    {
        selectType (0);
        return;
    }

    juce::StringArray names;
    for (const auto* type : foundTypes)
        names.add (type->name);
    // With several types the user picks; Cancel (-1) leaves the slot as it was.
    dialogs->chooseType (alertTitle, juce::String (foundTypes.size()) + severalTypesMessage, names, [this] (int chosen)
    {
        if (chosen >= 0)
            selectType (chosen);
    });
}

// Out-of-range indexes are ignored. The slot file is set before loading so a crash while rendering
// names it; the slot's texts are set only when an instance was made, since a failed load has
// already warned and emptied the slot.
void PluginHost::selectType (int index)
{
    if (index < 0 || index >= foundTypes.size())
        return;
    const auto description = *foundTypes[index];
    plugincrash::setSlotFile (slotIndex, chosenFile);
    loadPlugin (description);
    if (instance == nullptr)
        return;
    // Picked again: a crash while playing it before is forgiven.
    plugincrash::forget (chosenFile);
    pluginFile = chosenFile;
    pluginFormat = chosenFormat;
    // The position among foundTypes, which restoreSaved uses to find the type again after listing
    // the file the same way.
    pluginIndex = juce::String (index);
    pluginName = description.name;
    nameChanged();
}

// Loads each type of the file in the first of `formats` that finds any, sends one note-on and
// renders one block with it, then unloads; the slot ends empty.
void PluginHost::tryEveryType (const juce::String& file, const juce::StringArray& formats)
{
    foundTypes.clear();
    for (const auto& format : formats)
        if (scanWith (format, file))
            break;

    const auto setup = currentSetup();
    prepareToPlay (setup.blockSize, setup.sampleRate);
    juce::AudioBuffer<float> buffer (2, setup.blockSize);
    for (const auto* type : foundTypes)
    {
        loadPlugin (*type);
        addMessage (makeMessage (0x90, 60, 100, 3));
        getNextAudioBlock ({ &buffer, 0, setup.blockSize });
    }
    unloadPlugin (true);
    foundTypes.clear();
}

// The open device's set-up when it has a positive rate and block size; otherwise the values from
// the last prepareToPlay.
PluginHost::Setup PluginHost::currentSetup() const
{
    if (deviceManager != nullptr && deviceManager->getCurrentAudioDevice() != nullptr)
    {
        const auto setup = deviceManager->getAudioDeviceSetup();
        if (setup.sampleRate > 0.0 && setup.bufferSize > 0)
            return { setup.sampleRate, setup.bufferSize };
    }
    return prepared;
}

void PluginHost::prepareScratch (int blockSize)
{
    // At least two channels, more when the plug-in has more inputs or outputs, since processBlock
    // uses one buffer for both. Needs an instance; callers hold instanceLock.
    const int channels = juce::jmax (2, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    scratch.setSize (channels, blockSize);
}

void PluginHost::loadPlugin (const juce::PluginDescription& description)
{
    juce::String error;
    if (! createInstance (description, error))
        warn (cannotLoadMessage + error);
}

bool PluginHost::createInstance (const juce::PluginDescription& description, juce::String& error)
{
    // The old plug-in goes first, so a failed load leaves the slot empty and unnamed.
    unloadPlugin (true);

    // Made and prepared before the audio thread can reach it, which can take
    // seconds: meanwhile the slot is silent and everything else plays on.
    const auto setup = currentSetup();
    auto fresh = formatManager.createPluginInstance (description, setup.sampleRate, setup.blockSize, error);
    if (fresh == nullptr)
        return false;
    fresh->prepareToPlay (setup.sampleRate, setup.blockSize);
    {
        const std::lock_guard<std::mutex> lock (instanceLock);
        instance = std::move (fresh);
        prepareScratch (setup.blockSize);
        // Scratch is sized in the same locked step, so the audio thread never meets an instance
        // without a matching buffer.
        loaded.store (true, std::memory_order_release);
    }
    // A successful load replaces any kept texts.
    unrestored.reset();
    if (instance->hasEditor())
        editor.reset (instance->createEditorIfNeeded());
    return true;
}

void PluginHost::unloadPlugin (bool clearName)
{
    if (editor != nullptr)
    {
        // The window goes before the editor it shows.
        delete editorWindow.getComponent();
        editor.reset();
    }

    std::unique_ptr<juce::AudioPluginInstance> old;
    {
        const std::lock_guard<std::mutex> lock (instanceLock);
        // Moved out under the lock and released after it, so the lock is held only for the swap,
        // not while the plug-in releases.
        old = std::move (instance);
        loaded.store (false, std::memory_order_release);
    }
    if (old != nullptr)
    {
        old->releaseResources();
        old.reset();
    }

    pluginFile = {};
    pluginFormat = {};
    pluginIndex = {};
    // The file, format and index always clear; the name and its notice only with clearName.
    if (clearName)
    {
        pluginName = {};
        nameChanged();
    }
}

void PluginHost::emptySlot()
{
    unrestored.reset();
    unloadPlugin (true);
}

void PluginHost::openEditorWindow()
{
    if (editor == nullptr)
        return;
    // One window per slot: an open one is brought to the front.
    if (auto* open = editorWindow.getComponent())
    {
        open->toFront (true);
        return;
    }
    auto* window = new PluginWindow ("VELKA Plug-in " + juce::String (slotIndex + 1), *this);
    editorWindow = window;
    if (auto* content = window->getContentComponent())
    {
        // The editor is only added as a child; the slot keeps owning it.
        content->addAndMakeVisible (editor.get());
        content->setSize (editor->getWidth(), editor->getHeight());
    }
}

void PluginHost::restoreSlot (const juce::String& file, const juce::String& format,
                              const juce::String& index, const juce::String& state)
{
    // Empty or malformed texts are ignored quietly; a restore that fails keeps them with its
    // reason, without an alert.
    if (! namesAPlugin (file, format, index))
        return;

    const auto failure = restoreSaved (file, format, index, state);
    if (failure.isNotEmpty())
        keepSaved ({ file, format, index, state }, failure, false);
}

bool PluginHost::namesAPlugin (const juce::String& file, const juce::String& format, const juce::String& index)
{
    // Example: ("Synth.vst3", "VST3", "0") passes; an index of "-1" or "", or a format outside
    // formatNames, does not.
    return file.isNotEmpty() && index.isNotEmpty() && index.containsOnly ("0123456789")
        && std::any_of (std::begin (formatNames), std::end (formatNames),
                        [&format] (const FormatName& names) { return format == names.ours; });
}

bool PluginHost::passesRestoreTrial (const SavedTexts& texts)
{
    // Only the saved format is tried; without a hook, or for texts naming no plug-in, the restore
    // goes on.
    if (tryFirst == nullptr || ! namesAPlugin (texts.file, texts.format, texts.index))
        return true;
    switch (tryFirst (texts.file, { texts.format }))
    {
        case plugintrial::Outcome::crashed:
            keepSaved (texts, "crashed while loading at this start; it is not loaded", true);
            return false;
        case plugintrial::Outcome::hung:
            keepSaved (texts, "did not finish loading within " + juce::String (plugintrial::timeoutMs / 1000)
                              + " seconds at this start; it is not loaded", true);
            return false;
        case plugintrial::Outcome::passed:
        case plugintrial::Outcome::notRun:
            break;
    }
    return true;
}

void PluginHost::keepSaved (const SavedTexts& texts, const juce::String& why, bool tellUser)
{
    // The drive may be back, or the plug-in mended, by the next start.
    unrestored = texts;
    const auto text = "Plug-in " + juce::String (slotIndex + 1) + ": " + texts.file + " " + why
                    + "; the slot keeps it for the next start";
    juce::Logger::writeToLog (text);
    if (tellUser)
        warn (text);
    nameChanged();
}

// Empty text on success, else the reason that finishes keepSaved's message. The saved index is a
// position in the file's type list, so the file must still list at least index + 1 types.
juce::String PluginHost::restoreSaved (const juce::String& file, const juce::String& format,
                                       const juce::String& index, const juce::String& state)
{
    const int position = index.getIntValue();
    auto* pluginFormatToUse = findFormat (format);
    if (pluginFormatToUse == nullptr)
        return "is a " + format + " plug-in, which this build does not host";

    juce::OwnedArray<juce::PluginDescription> types;
    listTypes (*pluginFormatToUse, file, types);
    if (position < 0 || position >= types.size())
        return juce::File::createFileWithoutCheckingPath (file).exists() ? "holds no " + format + " plug-in " + index
                                                                          : "is missing";

    juce::String error;
    plugincrash::setSlotFile (slotIndex, file);
    if (! createInstance (*types[position], error))
        return "cannot be opened (" + error + ")";

    juce::MemoryBlock stateData;
    // Saved state is applied only when it decodes to at least one byte.
    if (state.isNotEmpty() && stateData.fromBase64Encoding (state) && stateData.getSize() > 0)
        instance->setStateInformation (stateData.getData(), static_cast<int> (stateData.getSize()));

    pluginFile = file;
    pluginFormat = format;
    pluginIndex = index;
    pluginName = types[position]->name;
    lastDirectory = juce::File (file).getParentDirectory().getFullPathName();
    nameChanged();
    return {};
}

juce::String PluginHost::getSlotInfo (int kind) const
{
    // Kept texts win over the live slot, so the settings keep them; for Synth.vst3 nameInfo reads
    // "Synth (missing)", and loadedInfo is empty.
    if (unrestored.has_value())
    {
        switch (kind)
        {
            case fileInfo: return unrestored->file;
            case formatInfo: return unrestored->format;
            case indexInfo: return unrestored->index;
            case stateInfo: return unrestored->state;
            case nameInfo: return juce::File::createFileWithoutCheckingPath (unrestored->file).getFileNameWithoutExtension() + " (missing)";
            default: return {};
        }
    }

    switch (kind)
    {
        case fileInfo: return pluginFile;
        case formatInfo: return pluginFormat;
        case indexInfo: return pluginIndex;
        case stateInfo:
        {
            // Read from the live plug-in each time and returned as base64; empty with no plug-in.
            if (instance == nullptr)
                return {};
            juce::MemoryBlock stateData;
            instance->getStateInformation (stateData);
            return stateData.toBase64Encoding();
        }
        case nameInfo: return pluginName;
        case loadedInfo: return instance != nullptr ? "loaded" : "";
        default: return {};
    }
}

void PluginHost::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    midiQueue.prepare (sampleRate, samplesPerBlockExpected);
    const std::lock_guard<std::mutex> lock (instanceLock);
    prepared = { sampleRate, samplesPerBlockExpected };
    if (instance != nullptr)
    {
        instance->prepareToPlay (sampleRate, samplesPerBlockExpected);
        prepareScratch (samplesPerBlockExpected);
    }
}

void PluginHost::releaseResources()
{
    const std::lock_guard<std::mutex> lock (instanceLock);
    if (instance != nullptr)
        instance->releaseResources();
}

void PluginHost::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // Cleared first, so every early return leaves silence.
    info.clearActiveBufferRegion();
    // A slot being prepared or exchanged is silent for this block: the
    // audio thread never waits for it.
    const std::unique_lock<std::mutex> lock (instanceLock, std::try_to_lock);
    if (! lock.owns_lock())
        return;
    if (instance == nullptr)
    {
        // Nothing plays here: what was queued would only sound stale later.
        midiQueue.discardAll();
        return;
    }

    midiBlock.clear();
    collectBlockMidi (midiBlock, info.numSamples);
    renderInstance (info);
}

void PluginHost::collectBlockMidi (juce::MidiBuffer& block, int numSamples)
{
    // exchange takes each pending word once; volume, then program, go at sample 0 ahead of the
    // queue's events for this block.
    if (const auto word = pendingVolume.exchange (0, std::memory_order_acq_rel); word != 0)
        block.addEvent (juce::MidiMessage::controllerEvent (wordChannel (word), volumeController, wordValue (word)), 0);
    if (const auto word = pendingProgram.exchange (0, std::memory_order_acq_rel); word != 0)
        block.addEvent (juce::MidiMessage::programChange (wordChannel (word), wordValue (word)), 0);
    midiQueue.takeBlock (block, 0, numSamples);
}

void PluginHost::renderInstance (const juce::AudioSourceChannelInfo& info)
{
    const int numSamples = info.numSamples;
    // A block longer than prepared grows scratch, avoiding a new allocation where the buffer
    // already has room.
    if (scratch.getNumSamples() < numSamples)
        scratch.setSize (scratch.getNumChannels(), numSamples, false, false, true);

    juce::AudioBuffer<float> block (scratch.getArrayOfWritePointers(), scratch.getNumChannels(), numSamples);
    block.clear();
    // The rendering mark brackets processBlock only, so a crash there names this slot's file.
    plugincrash::setRendering (slotIndex);
    instance->processBlock (block, midiBlock);
    plugincrash::setRendering (-1);

    // A mono instrument sounds on every output channel.
    const int pluginOutputs = instance->getTotalNumOutputChannels();
    if (pluginOutputs == 0)
        return;
    // Channel c takes plug-in output min(c, outputs - 1): a mono plug-in fills both device
    // channels from output 0, a stereo one maps 0 to 0 and 1 to 1. A plug-in with no outputs
    // leaves silence.
    for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
        info.buffer->copyFrom (channel, info.startSample, block, juce::jmin (channel, pluginOutputs - 1), 0, numSamples);
}

void PluginHost::warn (const juce::String& message)
{
    if (dialogs != nullptr)
        dialogs->showWarning (alertTitle, message);
}

void PluginHost::nameChanged()
{
    if (onNameChanged)
        onNameChanged();
}
