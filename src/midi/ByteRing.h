#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

// A lock-free ring of bytes for one writer thread and one reader thread.
// Records are written whole or not at all, so the reader never sees half of
// one. The storage is allocated once, at construction.
class ByteRing
{
public:
    // capacity: a power of two.
    explicit ByteRing (std::size_t capacity) : storage (capacity), mask (capacity - 1) {}

    // Writer side: appends a then b as one record; false when they do not fit.
    bool write (const void* a, std::size_t sizeA, const void* b, std::size_t sizeB)
    {
        const auto h = head.load (std::memory_order_relaxed);
        const auto t = tail.load (std::memory_order_acquire);
        if (storage.size() - (h - t) < sizeA + sizeB)
            return false;
        copyIn (h, a, sizeA);
        copyIn (h + sizeA, b, sizeB);
        head.store (h + sizeA + sizeB, std::memory_order_release);
        return true;
    }

    // Reader side.
    std::size_t readable() const
    {
        return head.load (std::memory_order_acquire) - tail.load (std::memory_order_relaxed);
    }

    // Copies n bytes, `offset` bytes past the next one, without consuming
    // them; false when fewer are there.
    bool peek (void* destination, std::size_t n, std::size_t offset = 0) const
    {
        if (readable() < offset + n)
            return false;
        copyOut (tail.load (std::memory_order_relaxed) + offset, destination, n);
        return true;
    }

    // Overwrites n readable bytes, `offset` bytes past the next one: the
    // writer never touches what it has written and the reader not yet
    // consumed.
    void rewrite (const void* source, std::size_t n, std::size_t offset)
    {
        copyIn (tail.load (std::memory_order_relaxed) + offset, source, n);
    }

    // Consumes n bytes (at most what is readable), copying them when destination is not null.
    void read (void* destination, std::size_t n)
    {
        const auto t = tail.load (std::memory_order_relaxed);
        if (destination != nullptr)
            copyOut (t, destination, n);
        tail.store (t + n, std::memory_order_release);
    }

private:
    void copyIn (std::size_t position, const void* source, std::size_t n)
    {
        const auto* bytes = static_cast<const unsigned char*> (source);
        for (std::size_t i = 0; i < n; ++i)
            storage[(position + i) & mask] = bytes[i];
    }

    void copyOut (std::size_t position, void* destination, std::size_t n) const
    {
        auto* bytes = static_cast<unsigned char*> (destination);
        for (std::size_t i = 0; i < n; ++i)
            bytes[i] = storage[(position + i) & mask];
    }

    std::vector<unsigned char> storage;
    const std::size_t mask;
    std::atomic<std::size_t> head { 0 }; // written bytes, ever
    std::atomic<std::size_t> tail { 0 }; // consumed bytes, ever
};
