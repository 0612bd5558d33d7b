/*
 * Wraps the operating system's MIDI devices as backend ports. Listing is skipped on Linux without
 * the ALSA sequencer, so no devices are offered there. An opened input stamps each arriving
 * message with timeline::now() and passes it with its device name to the sink. An opened output
 * sends each message at once. Opening returns nullptr when the device will not open.
 */
#include "midi/SystemMidiBackend.h"

#include "midi/Timeline.h"

namespace
{
// On Linux the devices are those of the ALSA sequencer; without it (no sound
// support at all) asking for them would only make ALSA complain on every poll.
bool systemMidiPresent()
{
   #if JUCE_LINUX
    return juce::File ("/dev/snd/seq").exists();
   #else
    return true;
   #endif
}

// The device is opened in the constructor; openInput discards the port unless isOpen, since start
// and stop use the device unchecked.
class SystemInputPort final : public MidiInputPort, private juce::MidiInputCallback
{
public:
    SystemInputPort (const juce::MidiDeviceInfo& device, MidiInputSink& s)
        : sourceName (device.name), sink (s), input (juce::MidiInput::openDevice (device.identifier, this)) {}

    bool isOpen() const { return input != nullptr; }
    void start() override { input->start(); }
    void stop() override { input->stop(); }
    bool reachesDevice() override { return true; }

private:
    // Stamped with the time of its arrival on the timeline.
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        juce::MidiMessage stamped (message);
        // The arrival time replaces the device's own stamp, putting input on the timeline the
        // sequencer clock runs on.
        stamped.setTimeStamp (timeline::now());
        sink.handleIncomingMidiMessage (sourceName, stamped);
    }

    juce::String sourceName;
    MidiInputSink& sink;
    std::unique_ptr<juce::MidiInput> input;
};

class SystemOutputPort final : public MidiOutputPort
{
public:
    explicit SystemOutputPort (std::unique_ptr<juce::MidiOutput> o) : output (std::move (o)) {}

    // The requested time is ignored: the message goes out immediately and the send always reports
    // success.
    bool send (const juce::MidiMessage& message, double) override
    {
        output->sendMessageNow (message);
        return true;
    }

    bool reachesDevice() override { return true; }

private:
    std::unique_ptr<juce::MidiOutput> output;
};
} // namespace

juce::Array<juce::MidiDeviceInfo> SystemMidiBackend::getAvailableDevices (MidiDirection direction)
{
    // Without the sequencer an empty list is returned.
    if (! systemMidiPresent())
        return {};
    return direction == MidiDirection::input ? juce::MidiInput::getAvailableDevices()
                                             : juce::MidiOutput::getAvailableDevices();
}

std::unique_ptr<MidiInputPort> SystemMidiBackend::openInput (const juce::MidiDeviceInfo& device, const juce::String&,
                                                             MidiInputSink& sink)
{
    auto port = std::make_unique<SystemInputPort> (device, sink);
    if (! port->isOpen())
        return nullptr;
    return port;
}

std::unique_ptr<MidiOutputPort> SystemMidiBackend::openOutput (const juce::MidiDeviceInfo& device, const juce::String&)
{
    // An output that fails to open gives nullptr, and no port is made.
    auto output = juce::MidiOutput::openDevice (device.identifier);
    if (output == nullptr)
        return nullptr;
    return std::make_unique<SystemOutputPort> (std::move (output));
}
