#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

// Ends the program the way EXIT does when the system asks it to end: on
// Linux and macOS SIGTERM, SIGINT and SIGHUP, on Windows a closed console
// (or Ctrl+C in it) and the end of the session. A handler only notes the
// request and wakes the message thread, which calls `quit` once; later
// requests are ignored. On Windows the end of the session does not wait for
// the message loop: `endNow` runs the shut-down at once, before the system
// ends the process. One instance at a time.
//
// On Linux and macOS a watchdog thread stands by: when the message thread has
// not begun the orderly end `watchdogSeconds` after the request (it is
// blocked, say in a start-up that waits for a plug-in), `emergencyEnd` runs
// on the watchdog's thread and the process ends with the status it returns.
class QuitSignals final : private juce::Timer
{
public:
    QuitSignals (std::function<void()> quit, std::function<void()> endNow, std::function<int()> emergencyEnd);
    ~QuitSignals() override;

    static constexpr int watchdogSeconds = 3;

    // The shut-down has written everything: a closed console, which ends the
    // process as soon as its handler returns, waits for this.
    static void shutDownFinished();

    // The orderly end begins (on the message thread, whatever asked for
    // it); false when the watchdog has already begun to end the program.
    static bool beginOrderlyEnd();

private:
    void timerCallback() override;
    void takeRequest();

    std::function<void()> quit;
    bool quitting = false;
    int wakeDescriptor = -1; // Linux: readable once a request came
    std::unique_ptr<class QuitWatchdog> watchdog;

    JUCE_DECLARE_NON_COPYABLE (QuitSignals)
};
