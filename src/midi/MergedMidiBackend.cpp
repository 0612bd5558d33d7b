/*
 * Presents several backends as one by prefixing each device identifier with the position of the
 * backend that listed it and a colon, then stripping that prefix to send opens and server queries
 * back to that backend. Devices are listed backend by backend, in the order the backends were
 * added. A tag stays valid only while the backends keep their positions.
 */
#include "midi/MergedMidiBackend.h"


namespace
{
constexpr juce::juce_wchar tagSeparator = ':';
}

void MergedMidiBackend::add (std::unique_ptr<MidiBackend> backend)
{
    backends.push_back (std::move (backend));
}

juce::Array<juce::MidiDeviceInfo> MergedMidiBackend::getAvailableDevices (MidiDirection direction)
{
    juce::Array<juce::MidiDeviceInfo> all;
    for (size_t i = 0; i < backends.size(); ++i)
        for (auto device : backends[i]->getAvailableDevices (direction))
        {
            // Example: device "hw:1" from the second backend becomes "1:hw:1". Only the first
            // colon marks the tag, so identifiers that contain colons come back intact.
            device.identifier = juce::String (static_cast<int> (i)) + tagSeparator + device.identifier;
            all.add (device);
        }
    return all;
}

MidiBackend* MergedMidiBackend::untag (const juce::MidiDeviceInfo& device, juce::MidiDeviceInfo& untagged) const
{
    const int separator = device.identifier.indexOfChar (tagSeparator);
    const auto tag = device.identifier.substring (0, separator);
    // Rejects an identifier with no colon (indexOfChar gives -1) or with an empty or non-numeric
    // tag, such as ":x" or "a:x". Such a device opens nothing and never counts as gone with its
    // server.
    if (separator <= 0 || ! tag.containsOnly ("0123456789"))
        return nullptr;
    const auto index = static_cast<size_t> (tag.getIntValue());
    if (index >= backends.size())
        return nullptr;
    // Keeps the name and everything after the first colon, so "1:hw:1" becomes "hw:1" and goes to
    // backend 1.
    untagged = { device.name, device.identifier.substring (separator + 1) };
    return backends[index].get();
}

std::unique_ptr<MidiInputPort> MergedMidiBackend::openInput (const juce::MidiDeviceInfo& device,
                                                             const juce::String& portLabel, MidiInputSink& sink)
{
    juce::MidiDeviceInfo untagged;
    auto* backend = untag (device, untagged);
    return backend != nullptr ? backend->openInput (untagged, portLabel, sink) : nullptr;
}

std::unique_ptr<MidiOutputPort> MergedMidiBackend::openOutput (const juce::MidiDeviceInfo& device,
                                                               const juce::String& portLabel)
{
    juce::MidiDeviceInfo untagged;
    auto* backend = untag (device, untagged);
    return backend != nullptr ? backend->openOutput (untagged, portLabel) : nullptr;
}

bool MergedMidiBackend::wentWithServer (const juce::MidiDeviceInfo& device)
{
    juce::MidiDeviceInfo untagged;
    auto* backend = untag (device, untagged);
    return backend != nullptr && backend->wentWithServer (untagged);
}
