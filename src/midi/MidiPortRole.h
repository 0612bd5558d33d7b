#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The six MIDI ports, each chosen by device name.
enum class MidiPortRole { ControllerIn, KeyboardIn, ControllerOut, InstrumentOut, SyncOut, SyncIn };

constexpr int numMidiPortRoles = 6;

// The device name chosen for each role, stored in the settings; empty for none.
extern std::array<juce::String, numMidiPortRoles> midiPortDeviceNames;

// The name of each role as the user sees it; also the settings key of its device.
inline constexpr std::array<const char*, numMidiPortRoles> midiPortRoleNames {
    "Controller MIDI In", "External Keyboard MIDI In", "Controller MIDI Out", "Instrument MIDI Out", "Sync MIDI Out",
    "Sync MIDI In"
};
