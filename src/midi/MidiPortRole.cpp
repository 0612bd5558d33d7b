/*
 * The one definition of the device name chosen for each role, indexed by role.
 */
#include "midi/MidiPortRole.h"

std::array<juce::String, numMidiPortRoles> midiPortDeviceNames;
