/*
 * Writes text to standard output or standard error. On Windows it uses the stream's own handle
 * when there is one; otherwise it attaches to the parent's console and opens CONOUT$. It then
 * turns each newline into CR LF and writes once. Elsewhere it writes to the C stream and flushes.
 */
#include "app/ConsoleText.h"

#ifdef _WIN32
 #include <windows.h>
#else
 #include <cstdio>
#endif

#ifdef _WIN32
namespace
{
bool usable (HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// The stream's handle when it has one (redirected to a file or a pipe),
// else the console of the parent process.
HANDLE handleFor (ConsoleStream stream)
{
    const auto id = stream == ConsoleStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    if (const auto handle = GetStdHandle (id); usable (handle))
        return handle;
    // ERROR_ACCESS_DENIED means this process already has a console, so CONOUT$ is still opened.
    if (! AttachConsole (ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
        return nullptr;
    return CreateFileW (L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

std::string withWindowsLineEnds (const std::string& text)
{
    std::string result;
    for (const char c : text)
    {
        // A '\r' goes before each '\n', so "a\nb" becomes "a\r\nb".
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}
} // namespace

void writeConsoleText (ConsoleStream stream, const std::string& text)
{
    const auto handle = handleFor (stream);
    if (! usable (handle))
        return;
    const auto bytes = withWindowsLineEnds (text);
    DWORD written = 0;
    WriteFile (handle, bytes.data(), static_cast<DWORD> (bytes.size()), &written, nullptr);
}
#else
void writeConsoleText (ConsoleStream stream, const std::string& text)
{
    auto* file = stream == ConsoleStream::output ? stdout : stderr;
    std::fwrite (text.data(), 1, text.size(), file);
    // The flush sends the text out now rather than leaving it in the stream's buffer.
    std::fflush (file);
}
#endif
