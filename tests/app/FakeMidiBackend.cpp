/*
 * Implements the fake MIDI backend over one FakeMidiDevices shared by the backend and every port
 * it opens. Opening, starting, stopping, closing and sending each append an entry to the shared
 * log, and sends also keep their bytes and time. A started input registers its sink by device name
 * so that inject can hand it a message. A test's later changes to the shared sets reach ports
 * already open, except the never-waiting flag, which an output port reads once when it is made.
 */
#include "FakeMidiBackend.h"

namespace
{
std::string text (const juce::String& s)
{
    return s.toStdString();
}

class FakeInputPort final : public MidiInputPort
{
public:
    FakeInputPort (std::shared_ptr<FakeMidiDevices> d, juce::String n, MidiInputSink& s)
        : devices (std::move (d)), name (std::move (n)), sink (s) {}

    // Closing is logged from the destructor, so the entry appears when the port's owner drops it.
    ~FakeInputPort() override { devices->record ("close in " + text (name)); }

    void start() override
    {
        devices->record ("start in " + text (name));
        // The log entry is made before this lock is taken: record locks the same non-recursive
        // mutex, so calling it while the lock is held would deadlock.
        const std::lock_guard<std::mutex> lock (devices->mutex);
        devices->startedInputs[name] = &sink;
    }

    void stop() override
    {
        devices->record ("stop in " + text (name));
        const std::lock_guard<std::mutex> lock (devices->mutex);
        devices->startedInputs.erase (name);
    }

    // The unreached set is read at each call, so a test can cut off a port that is already open.
    bool reachesDevice() override { return devices->unreached.count (name) == 0; }

private:
    std::shared_ptr<FakeMidiDevices> devices;
    juce::String name;
    MidiInputSink& sink;
};

class FakeOutputPort final : public MidiOutputPort
{
public:
    FakeOutputPort (std::shared_ptr<FakeMidiDevices> d, juce::String n)
        : devices (std::move (d)), name (std::move (n)), neverWaits (devices->neverWaiting.count (name) != 0) {}

    ~FakeOutputPort() override { devices->record ("close out " + text (name)); }

    bool send (const juce::MidiMessage& message, double time) override
    {
        devices->record ("send " + text (name));
        const std::lock_guard<std::mutex> lock (devices->mutex);
        const auto* data = message.getRawData();
        // The time is kept as passed, and the send always reports success.
        devices->sent.push_back ({ name, { data, data + message.getRawDataSize() }, time });
        return true;
    }

    bool reachesDevice() override { return devices->unreached.count (name) == 0; }
    bool sendNeverWaits() const override { return neverWaits; }

private:
    std::shared_ptr<FakeMidiDevices> devices;
    juce::String name;
    bool neverWaits;
};
} // namespace

void FakeMidiDevices::record (std::string entry)
{
    const std::lock_guard<std::mutex> lock (mutex);
    log.push_back (std::move (entry));
}

std::vector<std::vector<std::uint8_t>> FakeMidiDevices::bytesSentTo (const juce::String& device)
{
    const std::lock_guard<std::mutex> lock (mutex);
    std::vector<std::vector<std::uint8_t>> result;
    for (const auto& s : sent)
        if (s.device == device)
            result.push_back (s.bytes);
    return result;
}

bool FakeMidiDevices::inject (const juce::String& device, const juce::MidiMessage& message)
{
    // The sink is looked up under the lock but called after the lock is released. A handler that
    // sends or records therefore does not block on the same mutex.
    MidiInputSink* sink = nullptr;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto it = startedInputs.find (device);
        if (it == startedInputs.end())
            return false;
        sink = it->second;
    }
    sink->handleIncomingMidiMessage (device, message);
    return true;
}

juce::Array<juce::MidiDeviceInfo> FakeMidiBackend::getAvailableDevices (MidiDirection direction)
{
    const std::lock_guard<std::mutex> lock (devices->mutex);
    // Returns a copy of the listed devices, taken under the lock.
    return direction == MidiDirection::input ? devices->inputs : devices->outputs;
}

std::unique_ptr<MidiInputPort> FakeMidiBackend::openInput (const juce::MidiDeviceInfo& device, const juce::String&,
                                                           MidiInputSink& sink)
{
    // A refused device yields a null port and leaves no log entry.
    if (devices->refusing.count (device.name) > 0)
        return nullptr;
    devices->record ("open in " + text (device.name));
    return std::make_unique<FakeInputPort> (devices, device.name, sink);
}

std::unique_ptr<MidiOutputPort> FakeMidiBackend::openOutput (const juce::MidiDeviceInfo& device, const juce::String&)
{
    if (devices->refusing.count (device.name) > 0)
        return nullptr;
    devices->record ("open out " + text (device.name));
    return std::make_unique<FakeOutputPort> (devices, device.name);
}
