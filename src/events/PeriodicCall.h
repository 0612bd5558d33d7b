#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// Calls a function on the message thread every period, from construction to
// destruction. On Linux the message loop itself watches a timer file
// descriptor, so each call costs one wake-up of the message thread; a
// juce::Timer would also wake JUCE's timer thread three or four times per
// call. Elsewhere, and where no timer descriptor can be had, it is a
// juce::Timer. A call that is late is not made up for.
class PeriodicCall final : private juce::Timer
{
public:
    // Message thread only.
    PeriodicCall (int periodMs, std::function<void()> call);
    ~PeriodicCall() override;

private:
    void timerCallback() override { call(); }

    std::function<void()> call;

   #if JUCE_LINUX
    // Reads the descriptor's count of periods passed; however many, one call
    // follows.
    void descriptorReadable();

    int descriptor = -1; // the timer descriptor in use, or none
   #endif
};
