#pragma once

#include <cstdint>
#include <string>

// The two text lines the on-screen controller writes on a pad: what the pad
// does in the current mode, and which computer key plays it. Both are 8-bit
// text, possibly empty. Message thread only.
std::string padLabel (std::uint8_t pad);
std::string padKeyName (std::uint8_t pad);

// The name of MIDI note 0..127, from "C-1" to "G9".
std::string noteName (std::uint8_t note);
