#include "midi/Timeline.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace timeline
{
namespace
{
double hiResSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

// The timeline is baseTime plus what its source counted since the base: the
// frames since baseFrame, or the high-resolution seconds since baseHiRes.
class State
{
public:
    double now()
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return nowLocked (hiResSeconds());
    }

    void setSource (FrameSource* newSource)
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        const double hiRes = hiResSeconds();
        const double at = nowLocked (hiRes);
        source = newSource;
        std::uint32_t frame = 0;
        if (source != nullptr && source->frameNow (frame))
            baseOnFrame (at, frame, source->sampleRate(), hiRes);
        else
            baseOnHiRes (at, hiRes);
    }

    void releaseSource (FrameSource* old)
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        if (source != old)
            return;
        const double hiRes = hiResSeconds();
        baseOnHiRes (nowLocked (hiRes), hiRes);
    }

    double cycleStart()
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        const double at = nowLocked (hiResSeconds());
        std::uint32_t frame = 0;
        if (source == nullptr || ! source->cycleStartFrame (frame))
            return at;
        // Relative to the latest reading, which is at most a few periods on.
        const auto sinceLatest = static_cast<std::int32_t> (frame - lastFrame());
        return baseTime + static_cast<double> (frames + sinceLatest - baseFrame) / rate;
    }

    bool toFrame (const FrameSource& of, double time, std::uint32_t& frame)
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        if (source != &of)
            return false;
        const auto target = baseFrame + static_cast<std::int64_t> (std::llround ((time - baseTime) * rate));
        frame = static_cast<std::uint32_t> (target);
        return true;
    }

private:
    double nowLocked (double hiRes)
    {
        latest = std::max (latest, source != nullptr ? frameTime (hiRes) : baseTime + (hiRes - baseHiRes));
        return latest;
    }

    double frameTime (double hiRes)
    {
        std::uint32_t frame = 0;
        if (! source->frameNow (frame))
        {
            baseOnHiRes (latest + (hiRes - lastReading), hiRes);
            return baseTime;
        }
        if (hiRes - lastReading > longestUnreadSeconds)
        {
            baseOnFrame (latest + (hiRes - lastReading), frame, rate, hiRes);
            return baseTime;
        }
        // Only forward: a server that starts a cycle late reports a frame
        // behind its last estimate, and then the timeline waits for it.
        const auto ahead = static_cast<std::int32_t> (frame - lastFrame());
        if (ahead > 0)
            frames += ahead;
        lastReading = hiRes;
        return baseTime + static_cast<double> (frames - baseFrame) / rate;
    }

    void baseOnFrame (double at, std::uint32_t frame, double sampleRate, double hiRes)
    {
        baseTime = at;
        baseFrame = frames = frame;
        rate = sampleRate > 0.0 ? sampleRate : 48000.0;
        lastReading = hiRes;
    }

    // The source's own wrapping count at the latest reading.
    std::uint32_t lastFrame() const { return static_cast<std::uint32_t> (frames); }

    void baseOnHiRes (double at, double hiRes)
    {
        source = nullptr;
        baseTime = at;
        baseHiRes = hiRes;
    }

    juce::SpinLock lock;
    FrameSource* source = nullptr;
    double latest = 0.0;
    double baseTime = 0.0;
    double baseHiRes = hiResSeconds();
    std::int64_t baseFrame = 0;
    std::int64_t frames = 0;
    double rate = 48000.0;
    double lastReading = 0.0;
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
} // namespace timeline
