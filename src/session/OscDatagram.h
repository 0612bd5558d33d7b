#pragma once

#include <juce_osc/juce_osc.h>

#include <optional>

// Reads one OSC message from a received datagram: its address and the
// arguments of the types juce::OSCArgument holds (int32, float32, string,
// blob). Null for a bundle, another argument type or a malformed datagram.
std::optional<juce::OSCMessage> readOscMessage (const char* data, int size);
