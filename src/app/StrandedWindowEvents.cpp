#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/StrandedWindowEvents.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>

void handleStrandedWindowEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;

    auto* x = juce::X11Symbols::getInstance();
    int connection = -1;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // Only the queue is looked at: nothing is read from the connection.
        if (x->xEventsQueued (display, QueuedAlready) == 0)
            return;
        connection = x->xConnectionNumber (display);
    }

    // The loop's own handler of the connection takes every queued event,
    // just as when the connection has something to read. Called from a
    // message of its own, not from inside the caller's.
    juce::MessageManager::callAsync ([connection]
    {
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    });
}

void sendStrandedWindowRequests()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xFlush (display);
}

#else

void handleStrandedWindowEvents()
{
}

void sendStrandedWindowRequests()
{
}

#endif
