#pragma once

#include "midi/MidiBackend.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The devices a fake backend shows: tests change them at will, make them
// refuse to open, read what was sent and inject what a device sends.
struct FakeMidiDevices
{
    struct Sent
    {
        juce::String device;
        std::vector<std::uint8_t> bytes;
        double time;
    };

    juce::Array<juce::MidiDeviceInfo> inputs, outputs;
    std::set<juce::String> refusing;
    std::set<juce::String> neverWaiting; // devices whose output ports' sends never wait
    std::set<juce::String> unreached;    // devices that their open ports no longer reach

    // "open in X", "start in X", "stop in X", "close in X", "open out X",
    // "close out X" and "send X" entries, in the order they happened.
    std::vector<std::string> log;
    std::vector<Sent> sent;
    std::map<juce::String, MidiInputSink*> startedInputs;
    std::mutex mutex; // senders may run on other threads

    std::vector<std::vector<std::uint8_t>> bytesSentTo (const juce::String& device);
    // The sink of the started input of that device hears the message; false when none.
    bool inject (const juce::String& device, const juce::MidiMessage& message);
    void record (std::string entry);
};

class FakeMidiBackend final : public MidiBackend
{
public:
    explicit FakeMidiBackend (std::shared_ptr<FakeMidiDevices> devices) : devices (std::move (devices)) {}

    juce::Array<juce::MidiDeviceInfo> getAvailableDevices (MidiDirection direction) override;
    std::unique_ptr<MidiInputPort> openInput (const juce::MidiDeviceInfo& device, const juce::String& portLabel,
                                              MidiInputSink& sink) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::MidiDeviceInfo& device, const juce::String& portLabel) override;

private:
    std::shared_ptr<FakeMidiDevices> devices;
};
