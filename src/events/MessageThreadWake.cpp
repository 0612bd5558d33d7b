/*
 * Runs the stored call on the message thread after wake(), merging wakes that arrive before the
 * call runs. On Linux the constructor opens an event descriptor and the message loop watches it:
 * wake() adds one to its counter, and a single read takes the whole count, so one call follows.
 * Without a descriptor, a Waker thread sleeps on an atomic flag that wake() sets. The thread then
 * clears the flag and triggers the AsyncUpdater, whose handleAsyncUpdate makes the call.
 */
#include "events/MessageThreadWake.h"

#if JUCE_LINUX
 #include <sys/eventfd.h>
 #include <unistd.h>
#endif

// Waits for a wake and hands it on as an asynchronous update, which may lock
// and allocate.
class MessageThreadWake::Waker final : private juce::Thread
{
public:
    explicit Waker (juce::AsyncUpdater& u) : juce::Thread ("MessageThreadWake"), update (u) { startThread(); }

    ~Waker() override
    {
        // The exit flag is set before the wake, so run() sees it as soon as the wait returns and
        // leaves without triggering an update.
        signalThreadShouldExit();
        wake();
        // A timeout of -1 waits for run() to return, however long that takes.
        stopThread (-1);
    }

    void wake() noexcept
    {
        pending.store (1, std::memory_order_release);
        pending.notify_one();
    }

private:
    void run() override
    {
        for (;;)
        {
            // Blocks while the flag is still 0; the acquire pairs with the release in wake().
            pending.wait (0, std::memory_order_acquire);
            if (threadShouldExit())
                return;
            // Cleared before the trigger, so a wake arriving during triggerAsyncUpdate sets the
            // flag again and is not lost.
            pending.store (0, std::memory_order_relaxed);
            update.triggerAsyncUpdate();
        }
    }

    juce::AsyncUpdater& update;
    std::atomic<int> pending { 0 };
};

MessageThreadWake::MessageThreadWake (std::function<void()> c) : call (std::move (c))
{
   #if JUCE_LINUX
    descriptor = eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (descriptor >= 0)
    {
        juce::LinuxEventLoop::registerFdCallback (descriptor, [this] (int) { descriptorReadable(); });
        return;
    }
   #endif
    // The cast hands the Waker this object's private AsyncUpdater base, which only code of this
    // class can reach.
    waker = std::make_unique<Waker> (static_cast<juce::AsyncUpdater&> (*this));
}

MessageThreadWake::~MessageThreadWake()
{
    // The thread is stopped first, so it can no longer trigger an update once the pending one is
    // cancelled.
    waker.reset();
    cancelPendingUpdate();
   #if JUCE_LINUX
    if (descriptor >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback (descriptor);
        close (descriptor);
    }
   #endif
}

void MessageThreadWake::wake() noexcept
{
   #if JUCE_LINUX
    if (descriptor >= 0)
    {
        const std::uint64_t one = 1;
        // With a non-blocking descriptor, a write fails only when the counter cannot grow. A read
        // is then already due, so the result can be ignored.
        [[maybe_unused]] const auto written = write (descriptor, &one, sizeof (one));
        return;
    }
   #endif
    waker->wake();
}

#if JUCE_LINUX
void MessageThreadWake::descriptorReadable()
{
    std::uint64_t wakes = 0;
    // The read returns the summed count and resets it to zero. When the count is already zero, the
    // non-blocking read fails and no call is made.
    if (read (descriptor, &wakes, sizeof (wakes)) == static_cast<ssize_t> (sizeof (wakes)))
        call();
}
#endif
