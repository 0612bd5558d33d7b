#pragma once

#include <atomic>

// Counts the heap allocations of the whole process while `counting` is on.
// A binary that links AllocationCounter.cpp has the global operator new
// replaced; only the allocation tests and benchmarks link it.
namespace allocationCounter
{
extern std::atomic<bool> counting;
extern std::atomic<long> allocations;
} // namespace allocationCounter
