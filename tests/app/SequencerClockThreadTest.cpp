#include "HandFrameSource.h"

#include "app/SequencerClockThread.h"
#include "engine/Playback.h"
#include "engine/SequencerClock.h"
#include "midi/Timeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace
{
// The voluntary context switches of this process's thread of that name so
// far, or -1 when there is none.
long voluntarySwitchesOf (const std::string& threadName)
{
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream comm (task.path() / "comm");
        std::string name;
        std::getline (comm, name);
        if (name != threadName)
            continue;
        std::ifstream status (task.path() / "status");
        for (std::string line; std::getline (status, line);)
            if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                return std::stol (line.substr (line.find (':') + 1));
    }
    return -1;
}

// A JACK server that stalls while the sequence plays holds the timeline just
// short of a tick that is nearly due: the clock thread must not look again
// every millisecond until the frames move on, and must go on once they do.
TEST (SequencerClockThreadTest, AStillTimelineIsNotPolledEveryMillisecond)
{
    HandFrameSource source;
    timeline::setFrameSource (&source);
    const double origin = timeline::now();
    // Within a millisecond of the first tick, yet too early for it.
    source.advance (firstTickTime - earlyTolerance - 0.0002);

    nextTickTime = firstTickTime;
    SequencerClockThread clock (origin);
    clock.start();
    playing.store (1);
    clock.wake();
    std::this_thread::sleep_for (std::chrono::milliseconds (50));

    const long before = voluntarySwitchesOf ("SequencerClock");
    ASSERT_GE (before, 0);
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    const long wakes = voluntarySwitchesOf ("SequencerClock") - before;
    // A wake-up every 5 ms gives about 100; every millisecond, about 500.
    EXPECT_LT (wakes, 200);

    // The frames move on: the tick runs, and the one after it sees the stop.
    source.advance (0.001);
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    playing.store (0);
    source.advance (tickPeriod());
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    clock.stop();
    timeline::releaseFrameSource (&source);
    EXPECT_NEAR (nextTickTime, firstTickTime + 2 * tickPeriod(), 1.0e-9);
    EXPECT_TRUE (clockIdle());
    nextTickTime = firstTickTime;
}
} // namespace
