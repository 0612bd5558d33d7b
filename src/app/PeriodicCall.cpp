/*
 * Runs a stored function at a fixed period on the message thread through one of two clocks behind
 * a common base: on Linux a timer file descriptor watched by JUCE's event loop, otherwise, or when
 * that descriptor cannot be set up, a juce::Timer. Both clocks keep a reference to the owner's
 * call member, which outlives them because clock is declared after it and so is destroyed first.
 */
#include "app/PeriodicCall.h"

#if JUCE_LINUX
 #include <sys/timerfd.h>
 #include <unistd.h>
#endif

class PeriodicCall::Clock
{
public:
    virtual ~Clock() = default;
};

class PeriodicCall::TimerClock final : public Clock, private juce::Timer
{
public:
    TimerClock (int periodMs, std::function<void()>& c) : call (c) { startTimer (periodMs); }
    ~TimerClock() override { stopTimer(); }

private:
    void timerCallback() override { call(); }

    std::function<void()>& call;
};

#if JUCE_LINUX
class PeriodicCall::DescriptorClock final : public Clock
{
public:
    // Null when the system gives no timer descriptor.
    static std::unique_ptr<Clock> open (int periodMs, std::function<void()>& call)
    {
        const int fd = timerfd_create (CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd < 0)
            return nullptr;
        // Splits milliseconds into seconds and nanoseconds, so 1500 ms becomes {1, 500000000}; the
        // same value serves as first expiry and as interval.
        const timespec period { periodMs / 1000, (periodMs % 1000) * 1000000L };
        const itimerspec spec { period, period };
        if (timerfd_settime (fd, 0, &spec, nullptr) != 0)
        {
            close (fd);
            return nullptr;
        }
        return std::unique_ptr<Clock> (new DescriptorClock (fd, call));
    }

    ~DescriptorClock() override
    {
        juce::LinuxEventLoop::unregisterFdCallback (fd);
        close (fd);
    }

private:
    DescriptorClock (int descriptor, std::function<void()>& call) : fd (descriptor)
    {
        juce::LinuxEventLoop::registerFdCallback (fd, [&call] (int readable)
        {
            // The count of periods passed since the last read; however many,
            // one call.
            std::uint64_t expirations = 0;
            // The descriptor is non-blocking, so a wake-up with nothing to read makes no call.
            if (read (readable, &expirations, sizeof (expirations)) == static_cast<ssize_t> (sizeof (expirations)))
                call();
        });
    }

    const int fd;
};
#endif

PeriodicCall::PeriodicCall (int periodMs, std::function<void()> c) : call (std::move (c))
{
   #if JUCE_LINUX
    // When the descriptor clock cannot be opened, clock stays null and the timer clock below takes
    // over.
    clock = DescriptorClock::open (periodMs, call);
   #endif
    if (clock == nullptr)
        clock = std::make_unique<TimerClock> (periodMs, call);
}

PeriodicCall::~PeriodicCall() = default;
