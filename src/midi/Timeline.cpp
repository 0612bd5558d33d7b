#include "midi/Timeline.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

namespace timeline
{
namespace
{
double hiResSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

// What the timeline counts from: baseTime plus the frames since baseFrame,
// or, without a source, the high-resolution seconds since baseHiRes.
struct Base
{
    FrameSource* source = nullptr;
    double baseTime = 0.0;
    double baseHiRes = 0.0;
    std::int64_t baseFrame = 0;
    double rate = 48000.0;
    std::uint32_t generation = 0;
};

// A base as two slots: the writer fills the one readers are not told of and
// then points them at it, so a reader never waits for a writer; it only
// reads again when the slot changed under it.
class PublishedBase
{
public:
    Base read() const
    {
        for (;;)
        {
            const auto version = published.load();
            const Base base = slots[version % 2].load();
            if (published.load() == version)
                return base;
        }
    }

    // Writers only, one at a time.
    void write (const Base& base)
    {
        const auto version = published.load() + 1;
        slots[version % 2].store (base);
        published.store (version);
    }

private:
    struct Slot
    {
        std::atomic<FrameSource*> source { nullptr };
        std::atomic<double> baseTime { 0.0 };
        std::atomic<double> baseHiRes { 0.0 };
        std::atomic<std::int64_t> baseFrame { 0 };
        std::atomic<double> rate { 48000.0 };
        std::atomic<std::uint32_t> generation { 0 };

        Base load() const
        {
            return { source.load(), baseTime.load(), baseHiRes.load(), baseFrame.load(), rate.load(), generation.load() };
        }
        void store (const Base& b)
        {
            source.store (b.source);
            baseTime.store (b.baseTime);
            baseHiRes.store (b.baseHiRes);
            baseFrame.store (b.baseFrame);
            rate.store (b.rate);
            generation.store (b.generation);
        }
    };

    std::array<Slot, 2> slots;
    std::atomic<std::uint32_t> published { 0 };
};

// The frames counted so far (the source's wrapping count widened to 48 bits,
// only ever forward), tagged in the upper bits with the generation of the
// base they belong to: a reader that still holds an older base cannot move
// the count of a newer one.
class FrameCount
{
public:
    static constexpr int frameBits = 48;
    static constexpr std::int64_t frameMask = (std::int64_t { 1 } << frameBits) - 1;

    void reset (std::uint32_t generation, std::int64_t frames)
    {
        packed.store (pack (generation, frames));
    }

    // Moves the count on to `frame` when that is ahead of it; returns the
    // count, or false when the count belongs to another generation.
    bool advance (std::uint32_t generation, std::uint32_t frame, std::int64_t& frames)
    {
        auto current = packed.load();
        for (;;)
        {
            if (generationOf (current) != tagOf (generation))
                return false;
            frames = current & frameMask;
            const auto ahead = static_cast<std::int32_t> (frame - static_cast<std::uint32_t> (frames));
            if (ahead <= 0)
                return true;
            if (packed.compare_exchange_weak (current, pack (generation, frames + ahead)))
            {
                frames += ahead;
                return true;
            }
        }
    }

    // The count, or false when it belongs to another generation.
    bool read (std::uint32_t generation, std::int64_t& frames) const
    {
        const auto current = packed.load();
        frames = current & frameMask;
        return generationOf (current) == tagOf (generation);
    }

private:
    static std::int64_t tagOf (std::uint32_t generation) { return generation & 0x7fff; }
    static std::int64_t generationOf (std::int64_t p) { return p >> frameBits; }
    static std::int64_t pack (std::uint32_t generation, std::int64_t frames)
    {
        return (tagOf (generation) << frameBits) | (frames & frameMask);
    }

    std::atomic<std::int64_t> packed { 0 };
};

// Readers never take a lock. Changing the base takes writerLock; a reader
// that finds it must rebase (its source gone, or unread for long) does so
// only when it gets the lock at once. The source's owner releases it with a
// wait until no reader still uses it, which is the only wait there is, and
// is the releasing thread's.
class State
{
public:
    State() { published.write ({ nullptr, 0.0, hiResSeconds(), 0, 48000.0, 0 }); }

    double now()
    {
        const ReaderMark mark (*this);
        const double hiRes = hiResSeconds();
        for (;;)
        {
            const Base base = published.read();
            double at = 0.0;
            if (timeOf (base, hiRes, at))
                return advanceLatest (at);
        }
    }

    double cycleStart()
    {
        const ReaderMark mark (*this);
        const double hiRes = hiResSeconds();
        for (;;)
        {
            const Base base = published.read();
            double at = 0.0;
            if (! timeOf (base, hiRes, at))
                continue;
            at = advanceLatest (at);
            std::uint32_t frame = 0;
            std::int64_t frames = 0;
            if (base.source == nullptr || ! base.source->cycleStartFrame (frame)
                || ! frameCount.read (base.generation, frames))
                return at;
            // Relative to the latest reading, which is at most a few periods on.
            const auto sinceLatest = static_cast<std::int32_t> (frame - static_cast<std::uint32_t> (frames));
            return base.baseTime + static_cast<double> (frames + sinceLatest - base.baseFrame) / base.rate;
        }
    }

    // The sources are read before the lock is taken: no source is asked
    // anything under it.
    void setSource (FrameSource* newSource)
    {
        const double at = now();
        const double hiRes = hiResSeconds();
        std::uint32_t frame = 0;
        const bool running = newSource != nullptr && newSource->frameNow (frame);
        const double rate = running ? newSource->sampleRate() : 0.0;
        {
            const std::lock_guard<std::mutex> lock (writerLock);
            if (running)
                baseOnFrame (at, newSource, frame, rate, hiRes);
            else
                baseOnHiRes (at, hiRes);
        }
        waitForReaders();
    }

    void releaseSource (FrameSource* old)
    {
        const double at = now();
        const double hiRes = hiResSeconds();
        {
            const std::lock_guard<std::mutex> lock (writerLock);
            if (published.read().source == old)
                baseOnHiRes (at, hiRes);
        }
        waitForReaders();
    }

    bool toFrame (const FrameSource& of, double time, std::uint32_t& frame) const
    {
        const Base base = published.read();
        if (base.source != &of)
            return false;
        const auto target = base.baseFrame + static_cast<std::int64_t> (std::llround ((time - base.baseTime) * base.rate));
        frame = static_cast<std::uint32_t> (target);
        return true;
    }

    bool fromFrame (const FrameSource& of, std::uint32_t frame, double& time) const
    {
        const Base base = published.read();
        std::int64_t frames = 0;
        if (base.source != &of || ! frameCount.read (base.generation, frames))
            return false;
        // Relative to the latest reading, which is at most a few periods off.
        const auto sinceLatest = static_cast<std::int32_t> (frame - static_cast<std::uint32_t> (frames));
        time = base.baseTime + static_cast<double> (frames + sinceLatest - base.baseFrame) / base.rate;
        return true;
    }

private:
    // Keeps a source that a reader may use alive: counts the reader in the
    // half of the reader count that the current epoch names.
    class ReaderMark
    {
    public:
        explicit ReaderMark (State& s) : state (s), half (s.epoch.load() % 2) { state.readers[half].fetch_add (1); }
        ~ReaderMark() { state.readers[half].fetch_sub (1); }

    private:
        State& state;
        const std::uint32_t half;
    };

    // Waits until every reader that may have seen the base before the last
    // change has finished.
    void waitForReaders()
    {
        const auto old = epoch.fetch_add (1) % 2;
        while (readers[old].load() != 0)
            std::this_thread::yield();
    }

    // The time of `base` now; false when the base changed meanwhile and the
    // caller must read it again.
    bool timeOf (const Base& base, double hiRes, double& at)
    {
        if (base.source == nullptr)
        {
            at = base.baseTime + (hiRes - base.baseHiRes);
            return true;
        }
        std::uint32_t frame = 0;
        const bool running = base.source->frameNow (frame);
        if (! running || hiRes - lastReading.load() > longestUnreadSeconds)
        {
            rebase (base, ! running, frame, hiRes);
            if (published.read().generation != base.generation)
                return false;
            at = latest.load(); // another reader rebases right now
            return true;
        }
        std::int64_t frames = 0;
        if (! frameCount.advance (base.generation, frame, frames))
            return false;
        lastReading.store (hiRes);
        at = base.baseTime + static_cast<double> (frames - base.baseFrame) / base.rate;
        return true;
    }

    // The source has gone, or its count was not read for too long to tell
    // how often it wrapped: the timeline goes on from its latest time plus
    // the high-resolution seconds since.
    void rebase (const Base& seen, bool gone, std::uint32_t frame, double hiRes)
    {
        const std::unique_lock<std::mutex> lock (writerLock, std::try_to_lock);
        if (! lock.owns_lock() || published.read().generation != seen.generation)
            return;
        const double at = latest.load() + (hiRes - lastReading.load());
        if (gone)
            baseOnHiRes (at, hiRes);
        else
            baseOnFrame (at, seen.source, frame, seen.rate, hiRes);
    }

    // Under writerLock.
    void baseOnFrame (double at, FrameSource* source, std::uint32_t frame, double sampleRate, double hiRes)
    {
        const auto generation = published.read().generation + 1;
        frameCount.reset (generation, frame);
        lastReading.store (hiRes);
        published.write ({ source, at, 0.0, frame, sampleRate > 0.0 ? sampleRate : 48000.0, generation });
    }

    // Under writerLock.
    void baseOnHiRes (double at, double hiRes)
    {
        const auto generation = published.read().generation + 1;
        lastReading.store (hiRes);
        published.write ({ nullptr, at, hiRes, 0, 48000.0, generation });
    }

    // Never back: the latest time any reader was given.
    double advanceLatest (double at)
    {
        auto seen = latest.load();
        while (seen < at && ! latest.compare_exchange_weak (seen, at)) {}
        return std::max (seen, at);
    }

    PublishedBase published;
    FrameCount frameCount;
    std::atomic<double> latest { 0.0 };
    std::atomic<double> lastReading { 0.0 };
    std::mutex writerLock;
    std::atomic<std::uint32_t> epoch { 0 };
    std::array<std::atomic<int>, 2> readers {};
};

State& state()
{
    static State s;
    return s;
}
} // namespace

double now()
{
    return state().now();
}

double cycleStart()
{
    return state().cycleStart();
}

void setFrameSource (FrameSource* source)
{
    state().setSource (source);
}

void releaseFrameSource (FrameSource* source)
{
    state().releaseSource (source);
}

bool toFrame (const FrameSource& source, double time, std::uint32_t& frame)
{
    return state().toFrame (source, time, frame);
}

bool fromFrame (const FrameSource& source, std::uint32_t frame, double& time)
{
    return state().fromFrame (source, frame, time);
}
} // namespace timeline
