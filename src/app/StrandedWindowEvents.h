#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Xlib reads every event that has arrived whenever the program waits for a
// reply from the X server, including the framework's own checks made from a
// timer (the repaint pass asks for the completion of its last paint). An
// event read that way waits in Xlib's queue, but the event loop sleeps on the
// connection, which has nothing more to read: a click can then sit there
// until the next input comes. This finds such events and sends the window an
// event of its own, so that the loop wakes and handles them all in order.
// Elsewhere than on X11 it does nothing.
void wakeForStrandedWindowEvents (juce::Component& window);
