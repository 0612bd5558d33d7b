#include "HandFrameSource.h"

#include "midi/Timeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <thread>

namespace
{
constexpr double rate = HandFrameSource::rate;

class TimelineTest : public ::testing::Test
{
protected:
    ~TimelineTest() override { timeline::releaseFrameSource (&source); }

    HandFrameSource source;
};

TEST_F (TimelineTest, FollowsTheFramesOfItsSourceAndNeverGoesBack)
{
    timeline::setFrameSource (&source);
    const double start = timeline::now();

    source.frame += 48000;
    EXPECT_NEAR (timeline::now() - start, 1.0, 1.0e-9);

    // A server that starts a cycle late reports a frame behind its last
    // estimate: the timeline waits instead of going back.
    source.frame -= 300;
    EXPECT_NEAR (timeline::now() - start, 1.0, 1.0e-9);
    source.frame += 300 + 4800;
    EXPECT_NEAR (timeline::now() - start, 1.1, 1.0e-9);

}

TEST_F (TimelineTest, TheRunningCycleStartsAtTheTimeOfItsFirstFrame)
{
    timeline::setFrameSource (&source);
    EXPECT_NEAR (timeline::now() - timeline::cycleStart(), (source.frame - source.cycleStart) / rate, 1.0e-9);
    source.frame += 100;
    source.cycleStart = source.frame + 20; // the next cycle began before our estimate saw it
    EXPECT_NEAR (timeline::cycleStart() - timeline::now(), 20 / rate, 1.0e-9);
}

TEST_F (TimelineTest, GoesOnWhereTheFrameCountWraps)
{
    source.frame = 0xFFFFFF00u;
    timeline::setFrameSource (&source);
    const double beforeWrap = timeline::now();
    source.frame = 0x100u;
    EXPECT_NEAR (timeline::now() - beforeWrap, 512 / rate, 1.0e-9);
}

TEST_F (TimelineTest, EvenlySpacedTimesNameEvenlySpacedFrames)
{
    timeline::setFrameSource (&source);
    const double start = timeline::now() + 0.1;
    const double tick = 60.0 / (48 * 120.0); // a tick at 120 BPM, 500 frames

    std::uint32_t first = 0;
    ASSERT_TRUE (timeline::toFrame (source, start, first));
    for (int k = 1; k < 2000; ++k)
    {
        std::uint32_t frame = 0;
        ASSERT_TRUE (timeline::toFrame (source, start + k * tick, frame));
        ASSERT_EQ (frame - first, static_cast<std::uint32_t> (k * 500)) << "tick " << k;
    }

    HandFrameSource other;
    std::uint32_t frame = 0;
    EXPECT_FALSE (timeline::toFrame (other, start, frame));
}

TEST_F (TimelineTest, ContinuesWithoutAJumpWhenItsSourceGoesOrChanges)
{
    timeline::setFrameSource (&source);
    source.frame += 96000;
    const double withFrames = timeline::now();

    // The server went away: the high-resolution clock takes over from there.
    source.running = false;
    const double afterGone = timeline::now();
    EXPECT_GE (afterGone, withFrames);
    EXPECT_LT (afterGone - withFrames, 0.05);
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_GT (timeline::now(), afterGone);
    std::uint32_t frame = 0;
    EXPECT_FALSE (timeline::toFrame (source, afterGone, frame));

    // A new server, far along its own count, continues from the same time.
    HandFrameSource next;
    next.frame = 123456789;
    const double beforeNext = timeline::now();
    timeline::setFrameSource (&next);
    const double withNext = timeline::now();
    EXPECT_GE (withNext, beforeNext);
    EXPECT_LT (withNext - beforeNext, 0.05);
    ASSERT_TRUE (timeline::toFrame (next, withNext + 0.5, frame));
    EXPECT_EQ (frame, 123456789u + 24000u);
    timeline::releaseFrameSource (&next);
}

// A source whose reading can be held up, as a reader preempted in the middle
// of it would be.
class HeldFrameSource final : public timeline::FrameSource
{
public:
    bool frameNow (std::uint32_t& f) override
    {
        if (holdNext.exchange (false))
        {
            held = true;
            while (! released.load())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        f = frame.load();
        return true;
    }
    bool cycleStartFrame (std::uint32_t& f) override
    {
        f = frame.load();
        return true;
    }
    double sampleRate() override { return rate; }

    std::atomic<std::uint32_t> frame { 1000 };
    std::atomic<bool> holdNext { false };
    std::atomic<bool> held { false };
    std::atomic<bool> released { false };
};

// One reader stuck in the middle of a reading never holds up another: the
// process cycle, the clock thread and the message thread all read the
// timeline, and none of them may wait for the others.
TEST (TimelineReaders, AReaderHeldUpInTheMiddleHoldsUpNoOther)
{
    HeldFrameSource source;
    timeline::setFrameSource (&source);
    source.holdNext = true;
    auto heldReader = std::async (std::launch::async, [] { return timeline::now(); });
    while (! source.held.load())
        std::this_thread::yield();

    source.frame += 4800;
    auto otherReader = std::async (std::launch::async, []
    {
        const double at = timeline::now();
        const double cycle = timeline::cycleStart();
        return at + cycle;
    });
    const bool otherReturned = otherReader.wait_for (std::chrono::seconds (2)) == std::future_status::ready;
    source.released = true;
    heldReader.get();
    EXPECT_TRUE (otherReturned);
    otherReader.get();
    timeline::releaseFrameSource (&source);
}
} // namespace
