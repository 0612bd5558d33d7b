/*
 * Calls a function on the message thread at a fixed period. On Linux the constructor first tries a
 * monotonic timer descriptor, armed to expire after one period and then every period, which the
 * message loop watches. If that fails, or elsewhere, a juce::Timer started with the same period
 * makes the call.
 */
#include "events/PeriodicCall.h"

#if JUCE_LINUX
 #include <sys/timerfd.h>
 #include <unistd.h>

namespace
{
// A descriptor that becomes readable every period; -1 when the system gives
// none.
int openTimerDescriptor (int periodMs)
{
    const int fd = timerfd_create (CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0)
        return -1;
    // Splits milliseconds into seconds and nanoseconds: for example, 1500 ms becomes { 1,
    // 500000000 }.
    const timespec period { periodMs / 1000, (periodMs % 1000) * 1000000L };
    // The first expiry and the repeat interval are both one period.
    const itimerspec every { period, period };
    if (timerfd_settime (fd, 0, &every, nullptr) != 0)
    {
        close (fd);
        return -1;
    }
    return fd;
}
} // namespace
#endif

PeriodicCall::PeriodicCall (int periodMs, std::function<void()> c) : call (std::move (c))
{
   #if JUCE_LINUX
    descriptor = openTimerDescriptor (periodMs);
    if (descriptor >= 0)
    {
        juce::LinuxEventLoop::registerFdCallback (descriptor, [this] (int) { descriptorReadable(); });
        return;
    }
   #endif
    startTimer (periodMs);
}

PeriodicCall::~PeriodicCall()
{
    // Only one of the two sources was started; stopping a timer that never ran does nothing.
    stopTimer();
   #if JUCE_LINUX
    if (descriptor >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback (descriptor);
        close (descriptor);
    }
   #endif
}

#if JUCE_LINUX
void PeriodicCall::descriptorReadable()
{
    std::uint64_t expirations = 0;
    // The count of expirations is read and discarded, which also resets it.
    if (read (descriptor, &expirations, sizeof (expirations)) == static_cast<ssize_t> (sizeof (expirations)))
        call();
}
#endif
