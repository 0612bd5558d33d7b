#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

// Runs a function on the message thread soon after wake(), which any thread
// may call, the audio server's process cycle too: wake() never locks, waits
// or allocates. Wakes that come before the call has run make one call. On
// Linux the message loop watches an event descriptor, so a wake is one write
// to it; elsewhere a thread of its own waits for the wake and posts the call.
class MessageThreadWake final : private juce::AsyncUpdater
{
public:
    // Message thread only.
    explicit MessageThreadWake (std::function<void()> call);
    ~MessageThreadWake() override;

    void wake() noexcept;

private:
    void handleAsyncUpdate() override { call(); }

    std::function<void()> call;

   #if JUCE_LINUX
    void descriptorReadable();
    int descriptor = -1;
   #endif
    class Waker;
    std::unique_ptr<Waker> waker; // where no event descriptor can be had
};
