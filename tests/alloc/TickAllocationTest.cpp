// Counts every heap allocation of the process while the playback tick runs;
// global operator new is replaced in this binary only.

#include "BusySequence.h"

#include "engine/Host.h"
#include "engine/Playback.h"
#include "engine/ScriptEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };

void* allocate (std::size_t size)
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
// Takes every message and event without storing anything, and counts them
// so the test can see the tick was busy.
class CountingHost final : public Host
{
public:
    void sendToController (const OutMessage&) override { ++messages; }
    bool sendToInstrument (const OutMessage&) override { ++messages; return true; }
    void sendClock (const OutMessage&) override { ++clockMessages; }
    void silenceInstrumentOut() override {}
    void sendToTestSound (const OutMessage&) override { ++messages; }
    bool isPluginLoaded (int) override { return true; }
    void sendToPlugin (int, const OutMessage&) override { ++messages; }
    void setPluginPendingVolume (int, std::uint32_t) override {}
    void setPluginPendingProgram (int, std::uint32_t) override {}
    void requestAllNotesOff (int) override {}
    bool isScriptEventRegistered (std::uint32_t) override { return true; }
    void raiseScriptEvent (std::uint32_t, int) override { ++events; }
    void refreshControllerScreen() override {}
    double millisecondCounter() override { return 0.0; }
    void sleepMilliseconds (int) override {}
    std::string settingsFolder() override { return {}; }
    std::string desktopFolder() override { return {}; }
    LocalTime localTime() override { return {}; }

    long messages = 0;
    long clockMessages = 0;
    long events = 0;
};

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
    routing[0] = 1;
    routing[1] = 2;
    routing[2] = 3;
    routing[3] = 6;
    togglePlay();

    counting = true;
    for (int i = 0; i < 20000; ++i)
    {
        tick();
        if (i == 5000)
            cueStep (70, 0); // a jump of Tr1: song position resent
    }
    counting = false;

    togglePlay();
    setHost (nullptr);

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_GT (counter.messages, 20000); // notes really went out
    EXPECT_GT (counter.clockMessages, 20000 / 2);
    EXPECT_GT (counter.events, 10000);
}
} // namespace
