#include "engine/MidiClock.h"

#include "engine/Host.h"
#include "engine/MidiStatus.h"
#include "engine/Playback.h"
#include "engine/SequenceData.h"
#include "engine/SyncSource.h"

std::atomic<bool> midiClockMuted { false };
std::uint8_t clockDivider = 0;
int sppPending = 0;

namespace
{
using namespace midistatus;
constexpr int clocksPerMidiBeat = 6;
constexpr int maxSongPosition = 0x3FFF; // two 7-bit data bytes
constexpr double sixteenthsPerQuarter = 4.0;

// The start's position, held back (not on a MIDI beat), still has to roll
// the server's transport.
bool leadPending = false;

bool clockSilenced()
{
    return midiClockMuted.load (std::memory_order_relaxed);
}

void sendRealtime (std::uint8_t status)
{
    if (! clockSilenced())
        host().sendClock (makeMessage (status, 0, 0, 1));
}
} // namespace

bool songPositionOfNextStep (std::int64_t& position)
{
    std::uint32_t sum = 0;
    const std::uint8_t upTo = nextStep[0].load (std::memory_order_relaxed);
    for (std::uint8_t s = 0; s < upTo; ++s)
        if (getStepStatus (0, s) != StepStatus::Skip)
            sum += getStepLength (0, s, false);

    const std::uint32_t unit = ticksPerClock.load (std::memory_order_relaxed) * clocksPerMidiBeat;
    if (unit == 0 || sum % unit != 0)
        return false;

    position = static_cast<std::int64_t> (sum / unit) + stepOffset.load (std::memory_order_relaxed);
    position = position < 0 ? 0 : (position > maxSongPosition ? maxSongPosition : position);
    return true;
}

bool sendSongPosition()
{
    std::int64_t position = 0;
    if (! songPositionOfNextStep (position))
        return false;
    if (! clockSilenced())
        host().sendClock (makeMessage (songPositionPointer,
                                       static_cast<std::uint8_t> (position & 0x7F),
                                       static_cast<std::uint8_t> ((position >> 7) & 0x7F), 3));
    return true;
}

namespace
{
// The song position of Tr1's next step goes out with the clock, and, at a
// start, the audio server's transport is located there and rolls when Velka
// leads it (a wrap or jump of Tr1 leaves it rolling on: its followers keep
// their time); false (nothing done) when the position is not on a MIDI beat.
bool announcePosition (bool clockOut, bool lead)
{
    std::int64_t position = 0;
    if (! songPositionOfNextStep (position))
        return false;
    if (clockOut)
        sendSongPosition();
    if (lead)
        host().startServerTransport (static_cast<double> (position) / sixteenthsPerQuarter);
    return true;
}
} // namespace

void midiClockStep()
{
    const bool clockOut = syncOn.load (std::memory_order_relaxed) != 0;
    const bool lead = leadsServerTransport();
    if (! clockOut && ! lead)
        return;

    if (clockOut)
    {
        const std::uint8_t perClock = ticksPerClock.load (std::memory_order_relaxed);
        if (wasPlaying == 0)
            clockDivider = perClock;
        ++clockDivider;

        if (clockDivider >= perClock)
        {
            sendRealtime (timingClock);
            clockDivider = 0;
        }
    }

    if (tickInStep[0].load (std::memory_order_relaxed) == 0)
    {
        if (continuePending.load (std::memory_order_acquire) != 0)
        {
            leadPending = lead;
            sppPending = announcePosition (clockOut, leadPending) ? 0 : 1;
            if (clockOut)
                sendRealtime (continueMessage);
            continuePending.store (0, std::memory_order_relaxed);
            // The position just sent already covers a wrap found in this tick.
            loopSyncPending.store (0, std::memory_order_relaxed);
        }
        else if (loopSyncPending.exchange (0, std::memory_order_acq_rel) != 0)
        {
            sppPending = announcePosition (clockOut, false) ? 0 : 1;
        }
    }
    else if (sppPending != 0)
    {
        sppPending = announcePosition (clockOut, leadPending) ? 0 : 1;
    }
    if (sppPending == 0)
        leadPending = false;
}

void sendClockStop()
{
    if (syncOn.load (std::memory_order_relaxed) != 0)
        sendRealtime (stopMessage);
    if (leadsServerTransport())
        host().stopServerTransport();
}
