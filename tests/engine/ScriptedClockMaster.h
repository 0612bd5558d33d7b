#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

// A MIDI clock master for the follower's tests: Start, Stop, Continue, Song
// Position and clocks at exact times, with tempo jumps, pauses in the clock
// and clocks lost on the way. It keeps every clock it sends, delivered or
// lost, with its song position in clocks (counted while it runs), and the
// stretches in which a follower cannot yet be on its clocks: the first
// clocks of a start, a tempo not yet shown, a clock that comes back.
class ScriptedClockMaster
{
public:
    struct Message
    {
        double time;
        std::vector<std::uint8_t> bytes;
    };

    struct Clock
    {
        double time;
        std::int64_t position; // -1 while stopped
        double period;
    };

    struct Span
    {
        double from, to;
        bool contains (double t) const { return t >= from && t < to; }
    };

    explicit ScriptedClockMaster (double startAt) : now (startAt) {}

    ScriptedClockMaster& start()
    {
        position = 0;
        running = true;
        return send ({ 0xFA }).settleAfter (2);
    }

    ScriptedClockMaster& resume()
    {
        running = true;
        return send ({ 0xFB }).settleAfter (2);
    }

    ScriptedClockMaster& stop()
    {
        running = false;
        stops.push_back (now);
        return send ({ 0xFC });
    }

    ScriptedClockMaster& songPosition (int sixteenths)
    {
        position = sixteenths * 6;
        return send ({ 0xF2, static_cast<std::uint8_t> (sixteenths & 0x7F), static_cast<std::uint8_t> (sixteenths >> 7) });
    }

    ScriptedClockMaster& wait (double seconds)
    {
        now += seconds;
        return *this;
    }

    // The next `count` clocks are not yet timed by a follower: from the
    // clock before them to half a period past the last of them, and as much
    // again as a tick held for its clock may be heard late (the output
    // latency).
    ScriptedClockMaster& settleAfter (int count)
    {
        unsettledFrom = clocks.empty() ? now : std::min (now, clocks.back().time);
        unsettledClocks = count;
        return *this;
    }

    // `count` clocks at `tempo`, the first now; those numbered in `lost`
    // (from 0) never arrive.
    ScriptedClockMaster& play (int count, double tempo, std::set<int> lost = {})
    {
        const double period = 60.0 / (24.0 * tempo);
        for (int k = 0; k < count; ++k)
        {
            clocks.push_back ({ now, running ? position++ : -1, period });
            if (lost.count (k) == 0)
                messages.push_back ({ now, { 0xF8 } });
            if (unsettledClocks > 0 && --unsettledClocks == 0)
                unsettled.push_back ({ unsettledFrom, now + 0.5 * period + heldLateness });
            now += period;
        }
        return *this;
    }

    bool isSettled (double t) const
    {
        for (const auto& span : unsettled)
            if (span.contains (t))
                return false;
        return true;
    }

    // The master's period at `t`: that of its last clock by then.
    double periodAt (double t) const
    {
        double period = clocks.empty() ? 0.0 : clocks.front().period;
        for (const auto& c : clocks)
            if (c.time <= t + 1.0e-9)
                period = c.period;
        return period;
    }

    // Whether the master stands at `t`: after a Stop, before the first
    // clock of the next run.
    bool standsAt (double t) const
    {
        for (double s : stops)
        {
            if (t < s)
                continue;
            const bool runAgain = std::any_of (clocks.begin(), clocks.end(), [&] (const Clock& c)
                                               { return c.position >= 0 && c.time > s && c.time <= t; });
            if (! runAgain)
                return true;
        }
        return false;
    }

    static constexpr double heldLateness = 0.01;

    std::vector<Message> messages;
    std::vector<Clock> clocks;
    std::vector<double> stops;
    std::vector<Span> unsettled;
    double now;

private:
    ScriptedClockMaster& send (std::vector<std::uint8_t> bytes)
    {
        messages.push_back ({ now, std::move (bytes) });
        now += 0.001;
        return *this;
    }

    std::int64_t position = 0;
    bool running = false;
    double unsettledFrom = 0.0;
    int unsettledClocks = 0;
};
