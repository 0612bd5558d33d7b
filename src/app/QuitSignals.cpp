#include "app/QuitSignals.h"

#include <atomic>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <cerrno>
 #include <csignal>
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace
{
// Set by a handler, on whatever thread the system runs it.
std::atomic<bool> requested { false };
static_assert (std::atomic<bool>::is_always_lock_free);

// How often the message thread looks at the request where nothing wakes it.
constexpr int pollPeriodMs = 200;

#if JUCE_WINDOWS
std::function<void()> sessionEndAction;
HANDLE finishedEvent = nullptr;
HWND sessionWindow = nullptr;
constexpr const wchar_t* sessionWindowClass = L"VelkaSessionEnd";
// A closed console ends the process when its handler returns, or after about
// 5 s; the shut-down is awaited no longer than this.
constexpr DWORD consoleWaitMs = 10000;

BOOL WINAPI consoleHandler (DWORD event)
{
    switch (event)
    {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            requested.store (true);
            WaitForSingleObject (finishedEvent, consoleWaitMs);
            return TRUE;
        default:
            return FALSE;
    }
}

// A hidden top-level window hears of the end of the session; after it has
// answered WM_ENDSESSION the system may end the process at any moment.
LRESULT CALLBACK sessionWindowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ENDSESSION && wParam != FALSE && sessionEndAction)
    {
        auto action = std::move (sessionEndAction);
        sessionEndAction = nullptr;
        action();
        return 0;
    }
    return DefWindowProcW (window, message, wParam, lParam);
}

void watchSession (std::function<void()> endNow)
{
    sessionEndAction = std::move (endNow);
    finishedEvent = CreateEventW (nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler (consoleHandler, TRUE);

    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = sessionWindowProc;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.lpszClassName = sessionWindowClass;
    RegisterClassW (&windowClass);
    sessionWindow = CreateWindowExW (0, sessionWindowClass, L"", WS_POPUP, 0, 0, 0, 0,
                                     nullptr, nullptr, windowClass.hInstance, nullptr);
}

void stopWatchingSession()
{
    SetConsoleCtrlHandler (consoleHandler, FALSE);
    if (sessionWindow != nullptr)
        DestroyWindow (sessionWindow);
    sessionWindow = nullptr;
    sessionEndAction = nullptr;
}
#else
int wakeWriteEnd = -1;

void handleSignal (int)
{
    const int savedErrno = errno;
    requested.store (true);
    if (wakeWriteEnd >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = write (wakeWriteEnd, &byte, 1);
    }
    errno = savedErrno;
}

void installHandlers()
{
    struct sigaction action {};
    action.sa_handler = handleSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : { SIGTERM, SIGINT, SIGHUP })
        sigaction (signal, &action, nullptr);
}
#endif
} // namespace

QuitSignals::QuitSignals (std::function<void()> q, [[maybe_unused]] std::function<void()> endNow)
    : quit (std::move (q))
{
   #if JUCE_WINDOWS
    watchSession (std::move (endNow));
   #else
    // The handlers stay for the rest of the process, so a second signal
    // during the shut-down cannot cut it short.
   #if JUCE_LINUX
    int ends[2];
    if (pipe2 (ends, O_NONBLOCK | O_CLOEXEC) == 0)
    {
        wakeDescriptor = ends[0];
        wakeWriteEnd = ends[1];
        juce::LinuxEventLoop::registerFdCallback (wakeDescriptor, [this] (int) { takeRequest(); });
    }
   #endif
    installHandlers();
   #endif

    if (wakeDescriptor < 0)
        startTimer (pollPeriodMs);
}

QuitSignals::~QuitSignals()
{
    stopTimer();
   #if JUCE_WINDOWS
    stopWatchingSession();
   #endif
   #if JUCE_LINUX
    if (wakeDescriptor >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (wakeDescriptor);
   #endif
}

void QuitSignals::shutDownFinished()
{
   #if JUCE_WINDOWS
    if (finishedEvent != nullptr)
        SetEvent (finishedEvent);
   #endif
}

void QuitSignals::timerCallback()
{
    if (requested.load())
        takeRequest();
}

void QuitSignals::takeRequest()
{
   #if JUCE_LINUX
    char bytes[16];
    while (read (wakeDescriptor, bytes, sizeof (bytes)) > 0) {}
   #endif
    if (quitting || ! requested.load())
        return;
    quitting = true;
    quit();
}
