// Counts every heap allocation of the process while the playback tick runs;
// global operator new is replaced in this binary only.

#include "AllocationCounter.h"
#include "BusySequence.h"
#include "CountingHost.h"

#include "engine/Host.h"
#include "engine/Playback.h"
#include "engine/ScriptEvents.h"
#include "engine/SongSwitch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace
{
using allocationCounter::allocations;
using allocationCounter::counting;

TEST (TickAllocation, TheCounterSeesAnAllocation)
{
    allocations = 0;
    counting = true;
    int* volatile p = new int (1);
    counting = false;
    delete p;
    EXPECT_EQ (allocations.load(), 1);
}

TEST (TickAllocation, BusyPlaybackAllocatesNothing)
{
    allocations = 0;
    CountingHost counter;
    setHost (&counter);
    prepareBusySequence();
    startPlayback ({});

    counting = true;
    for (int i = 0; i < 20000; ++i)
    {
        tick();
        if (i == 5000)
            cueStep (70, 0); // a jump of Tr1: song position resent
    }
    counting = false;

    stopPlayback();
    setHost (nullptr);

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_GT (counter.messages, 20000); // notes really went out
    EXPECT_GT (counter.clockMessages, 20000 / 2);
    EXPECT_GT (counter.events, 10000);
}
// Switching songs: the tick exchanges the tables with a prepared song at a
// bar line of one tick (every tick), a hundred times over, in both
// directions, without allocating.
TEST (TickAllocation, SongSwitchesAllocateNothing)
{
    allocations = 0;
    CountingHost counter;
    setHost (&counter);
    prepareBusySequence();
    auto other = std::make_unique<PreparedSong>();
    captureSequenceTables (other->tables);
    other->tables.steps[0][0].Note[0] = 100;
    other->at = switchNextBar;
    startPlayback ({});
    placeBar (0, 1); // after the start's own bar of four quarters, before its first tick
    tick();

    int switches = 0;
    counting = true;
    for (int i = 0; i < 100; ++i)
    {
        if (! queueSongSwitch (other.get()))
            break;
        tick();
        if (takeSwitchedSong() == other.get())
            ++switches;
    }
    counting = false;

    stopPlayback();
    setHost (nullptr);
    EXPECT_EQ (switches, 100);
    EXPECT_EQ (allocations.load(), 0);
}
} // namespace
