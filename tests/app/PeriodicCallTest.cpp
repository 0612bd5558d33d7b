/*
 * Checks that PeriodicCall runs its function again and again on the message thread. The calls must
 * stop once the object is destroyed, and periods missed while the thread was blocked must give a
 * single call.
 */
#include <gtest/gtest.h>

#include "MessagePump.h"

#include "events/PeriodicCall.h"

#include <thread>

namespace
{
using namespace std::chrono_literals;

TEST (PeriodicCallTest, CallsRepeatOnTheMessageThreadAndEndWithTheObject)
{
    int calls = 0;
    bool allOnMessageThread = true;
    auto periodic = std::make_unique<PeriodicCall> (10, [&]
    {
        ++calls;
        allOnMessageThread = allOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    });

    EXPECT_TRUE (pumpUntil ([&] { return calls >= 3; }, 2s));
    EXPECT_TRUE (allOnMessageThread);

    periodic.reset();
    const int callsAtEnd = calls;
    // The predicate is never true, so this just runs the message loop for 100 ms; any stray call
    // would show up.
    pumpUntil ([] { return false; }, 100ms);
    EXPECT_EQ (calls, callsAtEnd);
}

TEST (PeriodicCallTest, PeriodsMissedWhileTheMessageThreadWasBusyGiveOneCall)
{
    int calls = 0;
    PeriodicCall periodic (50, [&] { ++calls; });
    ASSERT_TRUE (pumpUntil ([&] { return calls >= 1; }, 2s));

    const int before = calls;
    // Blocking for 300 ms skips six 50 ms periods, and the pump that follows must give exactly one
    // call for them.
    std::this_thread::sleep_for (300ms);
    pumpMessages();
    EXPECT_EQ (calls, before + 1);
}
} // namespace
