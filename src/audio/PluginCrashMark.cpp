/*
 * Records which plug-in file was rendering when the program crashed. setSlotFile fills a fixed
 * buffer per slot on the message thread, setRendering marks the slot around each render, and the
 * crash handler that install registers appends that slot's file as one line of the mark file.
 * markedFiles reads the lines back at a later start, and forget removes a file once the user picks
 * it again.
 */
#include "audio/PluginCrashMark.h"

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>

#if JUCE_WINDOWS
 #include <cstdio>
#else
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace plugincrash
{
namespace
{
// Read by the crash handler, which may neither allocate nor lock: fixed
// buffers, set before any plug-in renders.
constexpr std::size_t maxPathBytes = 4096;
// Each path is cut to 4095 bytes and always ends in a NUL.
std::array<std::array<char, maxPathBytes>, maxSlots> slotFiles {};
std::atomic<int> renderingSlot { -1 };
std::filesystem::path markPath;

void appendToMark (const char* line)
{
   #if JUCE_WINDOWS
    if (auto* out = _wfopen (markPath.c_str(), L"ab"))
    {
        std::fputs (line, out);
        std::fputc ('\n', out);
        std::fclose (out);
    }
   #else
    // Plain POSIX calls that allocate nothing; fsync puts the line on disk before the dying
    // process goes.
    const int fd = open (markPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    [[maybe_unused]] auto written = write (fd, line, std::strlen (line));
    written = write (fd, "\n", 1);
    fsync (fd);
    close (fd);
   #endif
}

void onCrash (void*)
{
    const int slot = renderingSlot.load();
    // Nothing is written when no slot renders or that slot's file was never set.
    if (slot >= 0 && slot < maxSlots && slotFiles[static_cast<std::size_t> (slot)][0] != '\0')
        appendToMark (slotFiles[static_cast<std::size_t> (slot)].data());
}
} // namespace

void install (const juce::File& mark)
{
    const auto utf8 = mark.getFullPathName().toStdString();
    // The UTF-8 text becomes a u8 path so non-ASCII names reach the Windows wide-character open
    // intact.
    markPath = std::filesystem::path (std::u8string (utf8.begin(), utf8.end()));
    juce::SystemStats::setApplicationCrashHandler (onCrash);
}

void setSlotFile (int slot, const juce::String& file)
{
    if (slot < 0 || slot >= maxSlots)
        return;
    auto& buffer = slotFiles[static_cast<std::size_t> (slot)];
    buffer.fill ('\0');
    file.copyToUTF8 (buffer.data(), buffer.size() - 1);
}

void setRendering (int slot)
{
    renderingSlot.store (slot, std::memory_order_relaxed);
}

juce::StringArray markedFiles (const juce::File& mark)
{
    juce::StringArray files;
    if (mark.existsAsFile())
        files.addLines (mark.loadFileAsString());
    files.removeEmptyStrings();
    return files;
}

void forget (const juce::String& file)
{
    if (markPath.empty())
        return;
    const juce::File mark (juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (markPath.u8string().c_str()))));
    auto files = markedFiles (mark);
    if (! files.contains (file))
        return;
    // Example: a mark holding A and B is rewritten as B; forgetting B then deletes it.
    // removeString drops every repeated line of the file.
    files.removeString (file);
    if (files.isEmpty())
        mark.deleteFile();
    else
        mark.replaceWithText (files.joinIntoString ("\n") + "\n");
}
} // namespace plugincrash
