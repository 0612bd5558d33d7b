/*
 * Builds the Playback tab. Its controls read global routing, test-sound and sync settings in the
 * constructor and write them back from their callbacks. Plug-in actions go through the
 * AudioOutActions passed in, so the page only reaches the audio output through those functions.
 * refreshPluginNames reads the slot names again on request. The device manager's three port combo
 * boxes are shown here while the page lives and are placed with the rest on each paint.
 */
#include "settings/PlaybackPage.h"

#include "audio/TestSound.h"
#include "engine/LinkFollower.h"
#include "midi/MidiDev.h"

namespace
{
using SettingsDrawing::Label;
using SettingsDrawing::Section;

struct PortBox
{
    MidiPortRole role;
    // Only the vertical position is stored; each box spans from x 10 to 10 pixels short of the
    // page width.
    int y;
};
constexpr PortBox portBoxes[] {
    { MidiPortRole::InstrumentOut, 290 }, { MidiPortRole::SyncOut, 650 }, { MidiPortRole::SyncIn, 750 }
};

constexpr Section sections[] {
    { "Routing", 10 },   { "Test Sound", 180 },  { "MIDI Out", 260 },
    { "Plug-in Host (VST3 instrument)", 340 }, { "Audio Out", 510 }, { "Sync Out (MIDI Clock)", 590 },
    { "Sync Source", 690 },
};

// For example, rowY (370, 2) is 430, the third plug-in slot's row.
int rowY (int first, size_t row) { return first + 30 * static_cast<int> (row); }

std::vector<Label> pageLabels()
{
    std::vector<Label> labels { { "Volume", 10, 210, 70, 20, true }, { "Source", 10, 720, 70, 20, true },
                                  { "Link Quantum", 345, 720, 100, 20, true } };
    // Track labels and routing lists share rowY (40, n), so each label stays level with its list.
    for (size_t n = 0; n < numTracks; ++n)
        labels.push_back ({ "Track " + juce::String (n + 1), 10, rowY (40, n), 70, 20, true });
    for (size_t n = 0; n < numPluginSlots; ++n)
        labels.push_back ({ "Plig-in " + juce::String (n + 1), 10, rowY (370, n), 70, 20, true });
    return labels;
}

// A routing not chosen yet becomes "MIDI Out" when an instrument output is
// open and "Test Sound" when not.
int resolvedRouting (int track, const MidiDev* midiDev)
{
    // A routing that is already chosen is returned unchanged.
    if (routing[track].load() == destinationNone)
    {
        // A port index of -1 means no instrument output is open.
        const bool instrumentOpen = midiDev != nullptr && midiDev->getPortIndex (MidiPortRole::InstrumentOut) != -1;
        // The default is stored back into the global routing, so later reads see it too.
        routing[track].store (instrumentOpen ? destinationMidiOut : destinationTestSound);
    }
    return routing[track].load();
}
} // namespace

const juce::String PlaybackPageContents::syncNothingSelectedText = "(The same as a \"MIDI Out\" device)";
const juce::String PlaybackPageContents::syncInNothingSelectedText = "(Sync MIDI In: no device)";

PlaybackPageContents::PlaybackPageContents (MidiDev* dev, AudioOutActions actions) : midiDev (dev), audioOut (std::move (actions))
{
    for (size_t n = 0; n < routingLists.size(); ++n)
    {
        auto& list = routingLists[n];
        for (size_t k = 0; k < routingNames.size(); ++k)
            list.addItem (routingNames[k], static_cast<int> (k) + 1);
        const auto track = static_cast<std::uint8_t> (n);
        // The routing is resolved first, so an unset track gets its default before the list shows
        // it.
        list.setSelectedId (resolvedRouting (track, midiDev), juce::dontSendNotification);
        // The track index is copied into the lambda; the list is captured by reference as a member
        // of this page.
        list.onChange = [&list, track] { changeRouting (track, list.getSelectedId()); };
        addAndMakeVisible (list);
    }

    volume.setSliderStyle (juce::Slider::LinearHorizontal);
    volume.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 40, 20);
    volume.setRange (0.0, 100.0, 1.0);
    volume.setValue (testSoundVolume.load(), juce::dontSendNotification);
    // The slider moves in whole steps from 0 to 100, so the cast to int loses nothing.
    volume.onValueChange = [this] { testSoundVolume.store (static_cast<int> (volume.getValue())); };
    addAndMakeVisible (volume);

    for (size_t n = 0; n < pluginSlots.size(); ++n)
    {
        auto& slot = pluginSlots[n];
        const int index = static_cast<int> (n);
        slot.load.onClick = [this, index] { audioOut.chooseFile (index); };
        slot.window.onClick = [this, index] { audioOut.openEditorWindow (index); };
        slot.unload.onClick = [this, index] { audioOut.unloadPlugin (index); };
        // The read-only name field is filled once here; refreshPluginNames fills it again later.
        SettingsDrawing::setUpReadOnlyField (slot.name, audioOut.pluginName (index));
        for (juce::Component* c : { static_cast<juce::Component*> (&slot.load), static_cast<juce::Component*> (&slot.window),
                                    static_cast<juce::Component*> (&slot.name), static_cast<juce::Component*> (&slot.unload) })
            addAndMakeVisible (c);
    }

    deviceSelector.onClick = [this] { audioOut.showDeviceSelector(); };
    addAndMakeVisible (deviceSelector);

    // Only kinds for which syncSourceOffered is true are listed, each with its kind plus 1 as ID.
    // This keeps ID 0 for nothing selected.
    for (const SyncSourceKind kind : offeredSyncSources)
        if (syncSourceOffered (kind))
            syncSourceList.addItem (syncSourceNames[static_cast<size_t> (kind)], kind + 1);
    syncSourceList.setSelectedId (syncSource.load() + 1, juce::dontSendNotification);
    // Subtracting 1 undoes the ID offset used when the items were added.
    syncSourceList.onChange = [this] { setSyncSource (syncSourceList.getSelectedId() - 1); };
    addAndMakeVisible (syncSourceList);

    // Each quantum in beats is its own item ID.
    for (int beats = minLinkQuantum; beats <= maxLinkQuantum; ++beats)
        linkQuantumList.addItem (juce::String (beats), beats);
    linkQuantumList.setSelectedId (linkQuantum.load(), juce::dontSendNotification);
    linkQuantumList.onChange = [this] { setLinkQuantum (linkQuantumList.getSelectedId()); };
    addAndMakeVisible (linkQuantumList);

    timebaseMasterButton.setToggleState (jackTimebaseMaster.load(), juce::dontSendNotification);
    timebaseMasterButton.onClick = [this] { jackTimebaseMaster.store (timebaseMasterButton.getToggleState()); };
    // Added as a hidden child and shown only when that transport sync source is offered.
    timebaseMasterButton.setVisible (syncSourceOffered (syncJackTransport));
    addChildComponent (timebaseMasterButton);

    syncOnButton.setToggleState (syncOn.load() != 0, juce::dontSendNotification);
    syncOnButton.onClick = [this] { syncOn.store (syncOnButton.getToggleState() ? 1 : 0); };
    addAndMakeVisible (syncOnButton);

    if (midiDev != nullptr)
    {
        for (const auto& box : portBoxes)
            addAndMakeVisible (midiDev->getComboBox (box.role));
        // These texts are shown in the device manager's sync boxes while no port is chosen in
        // them.
        midiDev->getComboBox (MidiPortRole::SyncOut).setTextWhenNothingSelected (syncNothingSelectedText);
        midiDev->getComboBox (MidiPortRole::SyncIn).setTextWhenNothingSelected (syncInNothingSelectedText);
    }
}

PlaybackPageContents::~PlaybackPageContents()
{
    // The boxes are detached, not deleted, because the device manager owns them.
    if (midiDev != nullptr)
        for (const auto& box : portBoxes)
            removeChildComponent (&midiDev->getComboBox (box.role));
}

void PlaybackPageContents::refreshPluginNames()
{
    for (size_t n = 0; n < pluginSlots.size(); ++n)
        pluginSlots[n].name.setText (audioOut.pluginName (static_cast<int> (n)), juce::dontSendNotification);
}

void PlaybackPageContents::layOut()
{
    const int w = getWidth();
    for (size_t n = 0; n < routingLists.size(); ++n)
        routingLists[n].setBounds (80, rowY (40, n), w - 90, 20);
    volume.setBounds (80, 210, w - 90, 20);
    for (size_t n = 0; n < pluginSlots.size(); ++n)
    {
        const int y = rowY (370, n);
        auto& slot = pluginSlots[n];
        slot.load.setBounds (80, y, 70, 24);
        slot.window.setBounds (155, y, 70, 24);
        // With a width of 600, the name field runs from 230 to 550 and the square unload button
        // from 566 to 590.
        slot.name.setBounds (230, y, w - 280, 20);
        slot.unload.setBounds (w - 34, y, 24, 24);
    }
    deviceSelector.setBounds (10, 540, 120, 24);
    syncOnButton.setBounds (7, 620, 50, 20);
    syncSourceList.setBounds (80, 720, 250, 20);
    linkQuantumList.setBounds (450, 720, w - 460, 20);
    timebaseMasterButton.setBounds (7, 780, w - 17, 20);
    if (midiDev != nullptr)
        for (const auto& box : portBoxes)
            midiDev->getComboBox (box.role).setBounds (10, box.y, w - 20, 20);
}

void PlaybackPageContents::paint (juce::Graphics& g)
{
    using namespace SettingsDrawing;
    drawPage (g, *this, sections, pageLabels());
    layOut();
    setSize (contentsWidth, pageHeight);
}
