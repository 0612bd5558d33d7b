#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

// Hands a raised script event from a thread that must not lock or allocate
// (the sequencer clock) to a thread that may: wake() is one atomic store and
// a futex wake; the waker thread then runs `action` (starting the delivery
// timer, which takes the timer list's locks).
class ScriptEventWaker final : private juce::Thread
{
public:
    explicit ScriptEventWaker (std::function<void()> action);
    ~ScriptEventWaker() override;

    void wake() noexcept;

private:
    void run() override;

    std::function<void()> action;
    std::atomic<int> pending { 0 };
};
