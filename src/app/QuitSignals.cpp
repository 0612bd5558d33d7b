#include "app/QuitSignals.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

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

// Who ends the program: the message thread in order, or the watchdog.
enum class Ending { none, orderly, emergency };
std::atomic<Ending> ending { Ending::none };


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
// The watchdog's wake-up: written by a handler, and at the destruction.
int watchdogWriteEnd = -1;

void handleSignal (int)
{
    const int savedErrno = errno;
    requested.store (true);
    const char byte = 1;
    for (int fd : { wakeWriteEnd, watchdogWriteEnd })
        if (fd >= 0)
            [[maybe_unused]] const auto written = write (fd, &byte, 1);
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

#if JUCE_WINDOWS
// The console handler waits for the shut-down itself.
class QuitWatchdog
{
public:
    explicit QuitWatchdog (std::function<int()>) {}
};
#else
// Waits for a quit request; gives the message thread watchdogSeconds to
// begin the orderly end, else ends the program itself.
class QuitWatchdog
{
public:
    explicit QuitWatchdog (std::function<int()> end) : emergencyEnd (std::move (end))
    {
        int ends[2];
        if (pipe (ends) != 0)
            return;
        for (int fd : ends)
            fcntl (fd, F_SETFD, FD_CLOEXEC);
        readEnd = ends[0];
        watchdogWriteEnd = ends[1];
        thread = std::thread ([this] { watch(); });
    }

    ~QuitWatchdog()
    {
        if (! thread.joinable())
            return;
        stopping.store (true);
        const char byte = 0;
        [[maybe_unused]] const auto written = write (watchdogWriteEnd, &byte, 1);
        thread.join();
        const int writeEnd = std::exchange (watchdogWriteEnd, -1);
        close (writeEnd);
        close (readEnd);
    }

private:
    void watch()
    {
        char byte = 0;
        while (read (readEnd, &byte, 1) < 0 && errno == EINTR) {}
        if (stopping.load())
            return;

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (QuitSignals::watchdogSeconds);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (ending.load() != Ending::none || stopping.load())
                return;
            std::this_thread::sleep_for (std::chrono::milliseconds (pollMs));
        }
        auto expected = Ending::none;
        if (! ending.compare_exchange_strong (expected, Ending::emergency))
            return;
        _exit (emergencyEnd ? emergencyEnd() : 0);
    }

    static constexpr int pollMs = 20;
    std::function<int()> emergencyEnd;
    int readEnd = -1;
    std::atomic<bool> stopping { false };
    std::thread thread;
};
#endif

QuitSignals::QuitSignals (std::function<void()> q, [[maybe_unused]] std::function<void()> endNow,
                          std::function<int()> emergencyEnd)
    : quit (std::move (q)), watchdog (std::make_unique<QuitWatchdog> (std::move (emergencyEnd)))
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
    watchdog.reset();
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

bool QuitSignals::beginOrderlyEnd()
{
    auto expected = Ending::none;
    return ending.compare_exchange_strong (expected, Ending::orderly) || expected == Ending::orderly;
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
    // The watchdog may have begun to end the program meanwhile.
    if (beginOrderlyEnd())
        quit();
}
