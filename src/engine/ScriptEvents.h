#pragma once

#include <cstdint>
#include <vector>

// Script event codes: one bit each, also the bits of the script's registered
// event mask. The value 512 is not used.
constexpr std::uint32_t E_STARTUP = 1;
constexpr std::uint32_t E_TESTRUN = 2;
constexpr std::uint32_t E_TIMER = 4;
constexpr std::uint32_t E_PLAYBACK = 8;
constexpr std::uint32_t E_PLAYPOS1 = 16;
constexpr std::uint32_t E_PLAYPOS2 = 32;
constexpr std::uint32_t E_PLAYPOS3 = 64;
constexpr std::uint32_t E_PLAYPOS4 = 128;
constexpr std::uint32_t E_FUNCPAD = 256;
constexpr std::uint32_t E_MIDIIN_CTRL = 1024;
constexpr std::uint32_t E_MIDIIN_EXT = 2048;
constexpr std::uint32_t E_PLAYPOS = 4096;
constexpr std::uint32_t E_PCKEY_DN = 8192;
constexpr std::uint32_t E_PCKEY_UP = 16384;

// Raises the event with its value when the script has registered it.
void raiseIfRegistered (std::uint32_t code, int value);

// The bytes of the last message that raised E_MIDIIN_CTRL or E_MIDIIN_EXT,
// read back by the script.
extern std::vector<std::uint8_t> controllerInputBytes;
extern std::vector<std::uint8_t> keyboardInputBytes;
