#pragma once

// Xlib reads every event that has arrived whenever the program flushes its
// requests or waits for a reply from the X server, including the framework's
// own calls made from timers (the repaint pass, the mouse-position check)
// and while a window is created. An event read that way waits in Xlib's
// queue, but the event loop sleeps on the connection, which has nothing
// more to read: the events of a new window, or a click, can then sit there
// until the next input comes. This finds such events and has the event loop
// handle them, in order, as soon as the current message is done.
// Elsewhere than on X11 it does nothing.
void handleStrandedWindowEvents();

// The other way round: a request that needs no reply (the unmap of a window
// being hidden) waits in Xlib's output buffer until something flushes it,
// which may not happen while no input comes. This sends it now.
// Elsewhere than on X11 it does nothing.
void sendStrandedWindowRequests();
