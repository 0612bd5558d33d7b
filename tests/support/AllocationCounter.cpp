/*
 * Replaces the global new and delete with malloc and free, counting each new while
 * allocationCounter::counting is set.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

std::atomic<bool> allocationCounter::counting { false };
std::atomic<long> allocationCounter::allocations { 0 };

namespace
{
void* allocate (std::size_t size)
{
    // Relaxed order: only the total is read, not its order against other memory.
    if (allocationCounter::counting.load (std::memory_order_relaxed))
        allocationCounter::allocations.fetch_add (1, std::memory_order_relaxed);
    // A zero size still gets a distinct non-null block from malloc(1).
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
