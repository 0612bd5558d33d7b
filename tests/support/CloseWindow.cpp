// Asks a window to close as a window manager's close button does: sends it
// the WM_DELETE_WINDOW message of the WM_PROTOCOLS it takes part in.
//
// Usage: velka_close_window WINDOW-ID (decimal, as xdotool prints it)
//        velka_close_window --prepare
// A program takes part only with the atoms its display had when it started,
// and a display without a window manager has none of them: --prepare makes
// them, as a window manager would, before the program starts, and stays
// connected until it is ended (a display whose last client leaves resets,
// and forgets them).

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: velka_close_window WINDOW-ID | --prepare\n");
        return 2;
    }
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "no display\n");
        return 1;
    }
    const Atom protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
    if (std::strcmp (argv[1], "--prepare") == 0)
    {
        XSync (display, False);
        pause();
        return 0;
    }
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window> (std::strtoul (argv[1], nullptr, 10));
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    XCloseDisplay (display);
    return sent != 0 ? 0 : 1;
}
