// Google Test first: the X11 headers define names such as None as macros.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "MessagePump.h"

#include "app/StrandedWindowEvents.h"

#include <cstdlib>

namespace
{
using namespace std::chrono_literals;

struct ClickTarget final : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++clicks; }
    int clicks = 0;
};

// Puts a click on the window into Xlib's queue the way a round trip made
// outside the event loop does: the event is sent, then a reply awaited,
// which reads it from the connection.
void strandClick (juce::Component& window)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XEvent press {};
    press.xbutton.type = ButtonPress;
    press.xbutton.window = reinterpret_cast<::Window> (window.getPeer()->getNativeHandle());
    press.xbutton.button = Button1;
    press.xbutton.x = 10;
    press.xbutton.y = 10;
    press.xbutton.same_screen = True;
    x->xSendEvent (display, press.xbutton.window, False, NoEventMask, &press);
    x->xSync (display, False);
}

int queuedEvents()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
}

// Needs a display (ctest runs it under its own Xvfb as app_stranded_window_events).
TEST (StrandedWindowEventsTest, AClickReadByARoundTripIsHandledByTheNextPass)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    ClickTarget window;
    window.setSize (100, 60);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }, 5s));
    pumpUntil ([] { return false; }, 500ms);

    // Events of the new window a round trip may have left behind go first.
    handleStrandedWindowEvents();
    pumpUntil ([] { return false; }, 200ms);
    ASSERT_EQ (queuedEvents(), 0);

    strandClick (window);
    ASSERT_GT (queuedEvents(), 0);
    pumpUntil ([] { return false; }, 300ms);
    EXPECT_EQ (window.clicks, 0) << "the event loop found the stranded click by itself";

    handleStrandedWindowEvents();
    EXPECT_TRUE (pumpUntil ([&] { return window.clicks == 1; }, 2s));
    EXPECT_EQ (queuedEvents(), 0);
}
} // namespace
