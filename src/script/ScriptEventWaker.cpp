/*
 * Runs one thread that sleeps on an atomic flag; wake() sets the flag, and the thread clears it
 * before calling the action, so several wakes arriving together run the action once.
 */
#include "script/ScriptEventWaker.h"

ScriptEventWaker::ScriptEventWaker (std::function<void()> a)
    : juce::Thread ("ScriptEventWaker"), action (std::move (a))
{
    startThread();
}

ScriptEventWaker::~ScriptEventWaker()
{
    signalThreadShouldExit();
    // The wake releases the wait in run(), which then sees the exit request and returns.
    wake();
    stopThread (-1);
}

void ScriptEventWaker::wake() noexcept
{
    pending.store (1, std::memory_order_release);
    pending.notify_one();
}

void ScriptEventWaker::run()
{
    for (;;)
    {
        pending.wait (0, std::memory_order_acquire);
        if (threadShouldExit())
            return;
        pending.store (0, std::memory_order_relaxed);
        action();
    }
}
