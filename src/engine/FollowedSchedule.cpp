#include "engine/FollowedSchedule.h"

#include "engine/SyncSource.h"

#include <atomic>
#include <mutex>

namespace
{
struct Slot
{
    std::atomic<bool> held { false };
    std::atomic<double> anchorTime { 0.0 };
    std::atomic<double> anchorTick { 0.0 };
    std::atomic<double> tickSeconds { 0.0 };
    std::atomic<double> holdAfter { 0.0 };
    std::atomic<std::uint32_t> run { 0 };
};

// Two slots: a writer fills the one readers are not pointed at and then
// points them at it, so a reader (the clock step, maybe in the audio
// server's process cycle) never waits for a writer that was preempted. A
// reader only reads again when a whole new line was published under it.
Slot slots[2];
std::atomic<std::uint32_t> published { 0 };
std::mutex writers;

std::atomic<double> latency { 0.0 };

constexpr auto relaxed = std::memory_order_relaxed;

// Under the writers' lock.
template <typename Write>
void writeLocked (Write&& fields)
{
    const std::uint32_t next = published.load (relaxed) + 1;
    auto& slot = slots[next % 2];
    // Readers that still read this slot see the count move before they can
    // see any of the new fields.
    std::atomic_thread_fence (std::memory_order_release);
    fields (slot, slots[(next + 1) % 2]);
    published.store (next, std::memory_order_release);
}

template <typename Write>
void write (Write&& fields)
{
    const std::lock_guard<std::mutex> lock (writers);
    writeLocked (fields);
}

void writeLine (const FollowedLine& line)
{
    writeLocked ([&line] (Slot& slot, const Slot&)
    {
        slot.anchorTime.store (line.anchorTime, relaxed);
        slot.anchorTick.store (line.anchorTick, relaxed);
        slot.tickSeconds.store (line.tickSeconds, relaxed);
        slot.holdAfter.store (line.holdAfter, relaxed);
        slot.run.store (line.run, relaxed);
        slot.held.store (true, relaxed);
    });
}
} // namespace

void publishFollowedLine (const FollowedLine& line)
{
    const std::lock_guard<std::mutex> lock (writers);
    writeLine (line);
}

bool tryPublishFollowedLine (const FollowedLine& line)
{
    const std::unique_lock<std::mutex> lock (writers, std::try_to_lock);
    if (! lock.owns_lock())
        return false;
    writeLine (line);
    return true;
}

void releaseFollowedSchedule()
{
    write ([] (Slot& slot, const Slot& current)
    {
        slot.anchorTime.store (current.anchorTime.load (relaxed), relaxed);
        slot.anchorTick.store (current.anchorTick.load (relaxed), relaxed);
        slot.tickSeconds.store (current.tickSeconds.load (relaxed), relaxed);
        slot.holdAfter.store (current.holdAfter.load (relaxed), relaxed);
        slot.run.store (current.run.load (relaxed), relaxed);
        slot.held.store (false, relaxed);
    });
}

bool readFollowedLine (FollowedLine& line)
{
    if (! followsSyncSource())
        return false;
    for (;;)
    {
        const std::uint32_t seen = published.load (std::memory_order_acquire);
        const auto& slot = slots[seen % 2];
        const bool isHeld = slot.held.load (relaxed);
        line.anchorTime = slot.anchorTime.load (relaxed);
        line.anchorTick = slot.anchorTick.load (relaxed);
        line.tickSeconds = slot.tickSeconds.load (relaxed);
        line.holdAfter = slot.holdAfter.load (relaxed);
        line.run = slot.run.load (relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);
        if (published.load (relaxed) == seen)
            return isHeld;
    }
}

void setOutputLatency (double seconds)
{
    latency.store (seconds, relaxed);
}

double outputLatency()
{
    return latency.load (relaxed);
}
