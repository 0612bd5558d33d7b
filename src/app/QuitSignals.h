#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// Ends the program the way EXIT does when the system asks it to end: on
// Linux and macOS SIGTERM, SIGINT and SIGHUP, on Windows a closed console
// (or Ctrl+C in it) and the end of the session. A handler only notes the
// request and wakes the message thread, which calls `quit` once; later
// requests are ignored. On Windows the end of the session does not wait for
// the message loop: `endNow` runs the shut-down at once, before the system
// ends the process. One instance at a time.
class QuitSignals final : private juce::Timer
{
public:
    QuitSignals (std::function<void()> quit, std::function<void()> endNow);
    ~QuitSignals() override;

    // The shut-down has written everything: a closed console, which ends the
    // process as soon as its handler returns, waits for this.
    static void shutDownFinished();

private:
    void timerCallback() override;
    void takeRequest();

    std::function<void()> quit;
    bool quitting = false;
    int wakeDescriptor = -1; // Linux: readable once a request came

    JUCE_DECLARE_NON_COPYABLE (QuitSignals)
};
