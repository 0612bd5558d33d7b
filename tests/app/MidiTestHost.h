#pragma once

#include "MessagePump.h"

#include "clock/JackTransport.h"
#include "engine/Host.h"
#include "engine/OutputRouting.h"
#include "engine/SequenceData.h"
#include "midi/MidiDev.h"
#include "midi/MidiPortRole.h"

#include <vector>

// No device chosen for any role and every track unrouted.
inline void forgetPortChoicesAndRouting()
{
    for (auto& name : midiPortDeviceNames)
        name.clear();
    for (auto& r : routing)
        r.store (destinationNone);
}

// What a user does in the role's combo box: picks the item with this text.
// False when there is no such item.
inline bool chooseItem (MidiDev& dev, MidiPortRole role, const juce::String& itemText)
{
    auto& box = dev.getComboBox (role);
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText (i) == itemText)
        {
            box.setSelectedId (box.getItemId (i), juce::sendNotificationAsync);
            pumpMessages();
            return true;
        }
    return false;
}

// A host whose MIDI ports are a MidiDev under test and which records the
// all-notes-off requests and what falls back to the test sound; the server
// transport is that of the process's JACK session, as in the application.
class MidiTestHost final : public Host
{
public:
    MidiTestHost() { setHost (this); }
    ~MidiTestHost() override { setHost (nullptr); }

    MidiDev* dev = nullptr;
    std::vector<int> allNotesOffRequests;
    std::vector<std::vector<std::uint8_t>> testSound;

    void sendToController (const OutMessage& m) override
    {
        if (dev != nullptr)
            dev->sendToController (toMidi (m), m.time);
    }
    bool sendToInstrument (const OutMessage& m) override
    {
        return dev != nullptr && dev->sendToInstrument (toMidi (m), m.time);
    }
    void sendClock (const OutMessage& m) override
    {
        if (dev != nullptr)
            dev->sendClock (toMidi (m), m.time);
    }
    void silenceInstrumentOut() override
    {
        if (dev != nullptr)
            dev->silenceInstrumentOut();
    }
    void sendToTestSound (const OutMessage& m) override { testSound.emplace_back (m.data(), m.data() + m.length()); }
    bool isPluginLoaded (int) override { return false; }
    void sendToPlugin (int, const OutMessage&) override {}
    void setPluginPendingVolume (int, std::uint32_t) override {}
    void setPluginPendingProgram (int, std::uint32_t) override {}
    void requestAllNotesOff (int source) override { allNotesOffRequests.push_back (source); }
    bool isScriptEventRegistered (std::uint32_t) override { return false; }
    void raiseScriptEvent (std::uint32_t, int) override {}
    void refreshControllerScreen() override {}
    // As the application does: the process's JACK session's transport.
    void startServerTransport (double quarters) override { startJackTransport (quarters); }
    void stopServerTransport() override { stopJackTransport(); }
    double millisecondCounter() override { return juce::Time::getMillisecondCounterHiRes(); }
    void sleepMilliseconds (int) override {}
    std::string settingsFolder() override { return {}; }
    std::string desktopFolder() override { return {}; }
    LocalTime localTime() override { return {}; }

private:
    static juce::MidiMessage toMidi (const OutMessage& m) { return { m.data(), static_cast<int> (m.length()) }; }
};
