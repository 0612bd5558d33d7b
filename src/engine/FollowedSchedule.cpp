#include "engine/FollowedSchedule.h"

#include "engine/SyncSource.h"

#include <atomic>
#include <mutex>

namespace
{
// A sequence lock: odd while a writer stores the fields.
std::atomic<std::uint32_t> version { 0 };
std::atomic<bool> held { false };
std::atomic<double> anchorTime { 0.0 };
std::atomic<double> anchorTick { 0.0 };
std::atomic<double> tickSeconds { 0.0 };
std::atomic<double> holdAfter { 0.0 };
std::atomic<std::uint32_t> run { 0 };
std::mutex writers;

std::atomic<double> latency { 0.0 };

constexpr auto relaxed = std::memory_order_relaxed;

template <typename Write>
void write (Write&& fields)
{
    const std::lock_guard<std::mutex> lock (writers);
    version.fetch_add (1, relaxed);
    std::atomic_thread_fence (std::memory_order_release);
    fields();
    version.fetch_add (1, std::memory_order_release);
}
} // namespace

void publishFollowedLine (const FollowedLine& line)
{
    write ([&line]
    {
        anchorTime.store (line.anchorTime, relaxed);
        anchorTick.store (line.anchorTick, relaxed);
        tickSeconds.store (line.tickSeconds, relaxed);
        holdAfter.store (line.holdAfter, relaxed);
        run.store (line.run, relaxed);
        held.store (true, relaxed);
    });
}

void releaseFollowedSchedule()
{
    write ([] { held.store (false, relaxed); });
}

bool readFollowedLine (FollowedLine& line)
{
    if (! followsSyncSource())
        return false;
    for (;;)
    {
        const std::uint32_t before = version.load (std::memory_order_acquire);
        if (before % 2 != 0)
            continue;
        const bool isHeld = held.load (relaxed);
        line.anchorTime = anchorTime.load (relaxed);
        line.anchorTick = anchorTick.load (relaxed);
        line.tickSeconds = tickSeconds.load (relaxed);
        line.holdAfter = holdAfter.load (relaxed);
        line.run = run.load (relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);
        if (version.load (relaxed) == before)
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
