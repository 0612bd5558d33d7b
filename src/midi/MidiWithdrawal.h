#pragma once

#include "engine/MidiStatus.h"

#include <cstdint>

// Which of the messages an output has queued and not yet sent a withdrawal
// takes back: those meant for its moment or later that match.
struct MidiWithdrawal
{
    bool noteOns = true;     // note-ons with a velocity above 0
    bool clocks = true;      // Timing Clock
    std::int8_t channel = -1; // 0-15: only note-ons of this channel; -1 every channel
    std::int8_t note = -1;    // 0-127: only note-ons of this note; -1 every note

    bool matches (const std::uint8_t* bytes, std::uint32_t size) const
    {
        if (size == 0)
            return false;
        if (bytes[0] == midistatus::timingClock)
            return clocks;
        const bool noteOn = size >= 3 && (bytes[0] & 0xF0) == 0x90 && bytes[2] > 0;
        return noteOn && noteOns && (channel < 0 || (bytes[0] & 0x0F) == channel) && (note < 0 || bytes[1] == note);
    }
};
