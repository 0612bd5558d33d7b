#pragma once

#include "midi/MidiBackend.h"

#include <array>
#include <cstdint>
#include <memory>

class JackSession;

// MIDI over JACK: every MIDI port of another JACK client is a device, named
// by its full port name. Opening one registers a port of our own client
// (the JackSession), named after the role, and connects the two. Without a
// server there are simply no devices, and a server that appears or goes
// away is noticed on the next listing; the ports listed when it went are
// said to have gone with it until a server lists them again. A listing asks
// the server again only after ports came, went or were renamed. Incoming messages are handed to
// the sink from a reader thread of the port, not from the process thread.
class JackMidiBackend final : public MidiBackend
{
public:
    JackMidiBackend();
    ~JackMidiBackend() override;

    juce::Array<juce::MidiDeviceInfo> getAvailableDevices (MidiDirection direction) override;
    std::unique_ptr<MidiInputPort> openInput (const juce::MidiDeviceInfo& device, const juce::String& portLabel,
                                              MidiInputSink& sink) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::MidiDeviceInfo& device, const juce::String& portLabel) override;
    bool wentWithServer (const juce::MidiDeviceInfo& device) override;

private:
    bool connectToServer();

    static constexpr juce::uint32 retryIntervalMs = 2000;

    // The last listing of one direction and the port-graph version it saw.
    struct Listing
    {
        bool valid = false;
        std::uint32_t graphVersion = 0;
        juce::Array<juce::MidiDeviceInfo> devices;
    };

    std::shared_ptr<JackSession> session;
    std::array<Listing, 2> listings;
    juce::uint32 lastFailedAttempt = 0; // millisecond counter, 0 for none
    // The names of the ports listed when the server went and not listed since.
    juce::StringArray goneWithServer;
};
