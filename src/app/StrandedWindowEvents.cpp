#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/StrandedWindowEvents.h"

#if JUCE_LINUX || JUCE_BSD

void wakeForStrandedWindowEvents (juce::Component& window)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* peer = window.getPeer();
    if (windowSystem == nullptr || peer == nullptr)
        return;
    auto* display = windowSystem->getDisplay();
    if (display == nullptr)
        return;

    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // Only the queue is looked at: no request goes to the server.
    if (x->xEventsQueued (display, QueuedAlready) == 0)
        return;

    // A client message of no known type: the event loop reads it after the
    // events before it and otherwise ignores it.
    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = reinterpret_cast<::Window> (peer->getNativeHandle());
    wake.xclient.format = 32;
    x->xSendEvent (display, wake.xclient.window, False, NoEventMask, &wake);
    x->xFlush (display);
}

#else

void wakeForStrandedWindowEvents (juce::Component&)
{
}

#endif
