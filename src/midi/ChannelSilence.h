#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// What silences an instrument: All Sound Off, then All Notes Off, on each of
// the 16 channels in turn.
using ChannelSilenceMessage = std::array<std::uint8_t, 3>;

inline constexpr std::uint8_t allSoundOffController = 120;
inline constexpr std::uint8_t allNotesOffController = 123;

inline constexpr auto channelSilence = []
{
    std::array<ChannelSilenceMessage, 32> messages {};
    for (std::size_t channel = 0; channel < 16; ++channel)
    {
        const auto status = static_cast<std::uint8_t> (0xB0 | channel);
        messages[2 * channel] = { status, allSoundOffController, 0 };
        messages[2 * channel + 1] = { status, allNotesOffController, 0 };
    }
    return messages;
}();
