// Runs the sequencer clock as the application does, on its own clock thread,
// for ten seconds stopped and ten seconds at 120 bpm and time base 48
// playing the busy sequence, and prints how late the clock messages left
// against their scheduled time and how much processor time the process
// used in each phase.

#include "BusySequence.h"

#include "clock/SequencerClockThread.h"
#include "engine/Host.h"
#include "engine/Playback.h"
#include "midi/Timeline.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{

double processorSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_nsec) * 1.0e-9;
}

// Takes every message; notes how late each clock message is against the
// time its tick was scheduled for, and wakes the clock thread on a start.
class TimingHost final : public SilentHost
{
public:
    bool sendToInstrument (const OutMessage&) override { return true; }
    void sendClock (const OutMessage& m) override
    {
        if (m.time >= 0.0 && lateness.size() < lateness.capacity())
            lateness.push_back ((timeline::now() - m.time) * 1000.0);
    }
    bool isPluginLoaded (int) override { return true; }
    bool isScriptEventRegistered (std::uint32_t) override { return true; }
    void wakeClock() override { clock->wake(); }
    double millisecondCounter() override { return juce::Time::getMillisecondCounterHiRes(); }

    SequencerClockThread* clock = nullptr;
    std::vector<double> lateness;
};
} // namespace

int main()
{
    constexpr int phaseMs = 10000;

    TimingHost timingHost;
    timingHost.lateness.reserve (4000);
    setHost (&timingHost);
    prepareBusySequence();
    bpm = 120;
    timeBase = 48;

    SequencerClockThread clock (timeline::now());
    timingHost.clock = &clock;
    clock.start();

    const double idleStart = processorSeconds();
    juce::Thread::sleep (phaseMs);
    const double idleCpu = processorSeconds() - idleStart;

    startPlayback ({});
    const double playStart = processorSeconds();
    juce::Thread::sleep (phaseMs);
    const double playCpu = processorSeconds() - playStart;
    stopPlayback();
    clock.stop();
    setHost (nullptr);

    auto& late = timingHost.lateness;
    std::sort (late.begin(), late.end());
    std::printf ("sequencer clock thread, busy sequence at 120 bpm, time base 48, %d s stopped then %d s playing\n",
                 phaseMs / 1000, phaseMs / 1000);
    std::printf ("processor time: stopped %.3f%% of a core, playing %.3f%% of a core\n",
                 idleCpu * 100.0 / (phaseMs / 1000.0), playCpu * 100.0 / (phaseMs / 1000.0));
    if (late.empty())
        return 1;
    std::printf ("clock messages: %zu (48 per second expected), lateness ms: p50 %.4f, p99 %.4f, max %.4f, min %.4f\n",
                 late.size(), late[late.size() / 2], late[late.size() * 99 / 100], late.back(), late.front());
    return 0;
}
