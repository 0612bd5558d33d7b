/*
 * Checks that MergedMidiBackend lists the devices of each added backend in the order the backends
 * were added, and opens a listed device only through the backend that listed it. This holds even
 * when two backends show devices of the same name. Two FakeMidiDevices act as a system backend and
 * a JACK backend. Their open logs and sent records show which backend each open and each send
 * reached.
 */
#include "FakeMidiBackend.h"

#include "midi/MergedMidiBackend.h"

#include <gtest/gtest.h>

namespace
{
// Discards every input message; openInput needs a sink to deliver to.
class NullSink final : public MidiInputSink
{
public:
    void handleIncomingMidiMessage (const juce::String&, const juce::MidiMessage&) override {}
};

TEST (MergedMidiBackend, ListsAllBackendsInOrderAndOpensThroughTheOneThatListedTheDevice)
{
    auto system = std::make_shared<FakeMidiDevices>();
    auto jack = std::make_shared<FakeMidiDevices>();
    system->outputs = { juce::MidiDeviceInfo ("Synth", "hw:1") };
    system->inputs = { juce::MidiDeviceInfo ("Pad", "hw:2") };
    // Identifiers of JACK ports hold colons themselves.
    jack->outputs = { juce::MidiDeviceInfo ("fluidsynth:midi_00", "fluidsynth:midi_00"),
                      juce::MidiDeviceInfo ("Synth", "other:Synth") };

    MergedMidiBackend merged;
    merged.add (std::make_unique<FakeMidiBackend> (system));
    merged.add (std::make_unique<FakeMidiBackend> (jack));

    // The system backend's single output comes first, then both of JACK's outputs. The only input
    // is the system backend's Pad.
    const auto outputs = merged.getAvailableDevices (MidiDirection::output);
    ASSERT_EQ (outputs.size(), 3);
    EXPECT_EQ (outputs[0].name, "Synth");
    EXPECT_EQ (outputs[1].name, "fluidsynth:midi_00");
    EXPECT_EQ (outputs[2].name, "Synth");
    EXPECT_EQ (merged.getAvailableDevices (MidiDirection::input).size(), 1);

    // outputs[1] was listed by the JACK backend, so it must open there.
    auto port = merged.openOutput (outputs[1], "Instrument MIDI Out");
    ASSERT_NE (port, nullptr);
    port->send (juce::MidiMessage::midiClock(), -1.0);
    // The clock message arrives as the single byte 0xF8 on the JACK device, and the system backend
    // sends nothing.
    EXPECT_EQ (jack->bytesSentTo ("fluidsynth:midi_00"), (std::vector<std::vector<std::uint8_t>> { { 0xF8 } }));
    EXPECT_TRUE (system->sent.empty());

    // Two devices of the same name in different backends stay apart.
    auto first = merged.openOutput (outputs[0], "Controller MIDI Out");
    ASSERT_NE (first, nullptr);
    // This "Synth" opened on the system backend. JACK's last log entry is still the earlier send,
    // so JACK's own "Synth" was not touched.
    EXPECT_EQ (system->log.back(), "open out Synth");
    EXPECT_EQ (jack->log.back(), "send fluidsynth:midi_00");

    NullSink sink;
    // A device info rebuilt from the system backend's own name and identifier opens nothing. Only
    // the entries returned by the merged listing are accepted.
    EXPECT_EQ (merged.openOutput ({ "Synth", "hw:1" }, "Sync MIDI Out"), nullptr); // not tagged by the merge
    EXPECT_NE (merged.openInput (merged.getAvailableDevices (MidiDirection::input)[0], "Controller MIDI In", sink), nullptr);
}
} // namespace
