#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

// Calls a function on the message thread every period, from construction to
// destruction. On Linux the message loop itself watches a timer file
// descriptor, so each call costs one wake-up of the message thread; a
// juce::Timer would also wake JUCE's timer thread three or four times per
// call. Elsewhere, and where no timer descriptor can be had, it is a
// juce::Timer. A call that is late is not made up for.
class PeriodicCall
{
public:
    // Message thread only.
    PeriodicCall (int periodMs, std::function<void()> call);
    ~PeriodicCall();

private:
    class Clock;
    class DescriptorClock;
    class TimerClock;

    std::function<void()> call;
    std::unique_ptr<Clock> clock;

    JUCE_DECLARE_NON_COPYABLE (PeriodicCall)
};
