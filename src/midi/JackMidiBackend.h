#pragma once

#include "midi/MidiBackend.h"

#include <array>
#include <cstdint>
#include <memory>

// MIDI over JACK: every MIDI port of another JACK client is a device, named
// by its full port name. Opening one registers a port of our own client,
// named after the role, and connects the two. The client is opened without
// starting a server; without a server there are simply no devices, and a
// server that appears or goes away is noticed on the next listing. A listing
// asks the server again only after ports came, went or were renamed.
//
// The process callback neither locks nor allocates: messages cross it in
// lock-free rings. Outgoing messages are written at the frame of the time
// they are meant for plus a constant latency (one period and a safety
// margin), so the jitter of the sending thread never reaches the port; late
// ones go out at once, in order. While the server runs, the timeline counts
// its frames, so a time on it names one frame exactly. Incoming messages
// are handed to the sink
// from a reader thread of the port, not from the process thread.
class JackMidiBackend final : public MidiBackend
{
public:
    explicit JackMidiBackend (juce::String clientName = "Velka");
    ~JackMidiBackend() override;

    juce::Array<juce::MidiDeviceInfo> getAvailableDevices (MidiDirection direction) override;
    std::unique_ptr<MidiInputPort> openInput (const juce::MidiDeviceInfo& device, const juce::String& portLabel,
                                              MidiInputSink& sink) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::MidiDeviceInfo& device, const juce::String& portLabel) override;

    // Added to the period to form the constant output latency: covers the
    // lateness of the sending thread.
    static constexpr double safetyMarginSeconds = 0.002;

    struct Session;

private:
    bool connectToServer();

    static constexpr juce::uint32 retryIntervalMs = 250;

    // The last listing of one direction and the port-graph version it saw.
    struct Listing
    {
        bool valid = false;
        std::uint32_t graphVersion = 0;
        juce::Array<juce::MidiDeviceInfo> devices;
    };

    juce::String clientName;
    std::shared_ptr<Session> session;
    std::array<Listing, 2> listings;
    juce::uint32 lastFailedAttempt = 0; // millisecond counter, 0 for none
};
