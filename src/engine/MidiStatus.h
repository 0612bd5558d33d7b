#pragma once

#include <cstdint>

// The MIDI status bytes of clock, transport and song position, for the
// clock Velka sends and the clock it follows.
namespace midistatus
{
constexpr std::uint8_t songPositionPointer = 0xF2;
constexpr std::uint8_t timingClock = 0xF8; // the first real-time status
constexpr std::uint8_t startMessage = 0xFA;
constexpr std::uint8_t continueMessage = 0xFB;
constexpr std::uint8_t stopMessage = 0xFC;
} // namespace midistatus
