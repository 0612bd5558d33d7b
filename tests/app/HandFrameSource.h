#pragma once

#include "midi/Timeline.h"

#include <atomic>
#include <cstdint>

// A frame source for the timeline whose count the test moves by hand.
class HandFrameSource final : public timeline::FrameSource
{
public:
    static constexpr double rate = 48000.0;

    bool frameNow (std::uint32_t& f) override
    {
        f = frame;
        return running;
    }
    bool cycleStartFrame (std::uint32_t& f) override
    {
        f = cycleStart;
        return running;
    }
    double sampleRate() override { return rate; }

    void advance (double seconds) { frame += static_cast<std::uint32_t> (seconds * rate); }

    // Moved by the test while the clock thread reads it.
    std::atomic<std::uint32_t> frame { 1000 };
    std::uint32_t cycleStart = 768;
    bool running = true;
};
