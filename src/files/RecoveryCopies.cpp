#include "files/RecoveryCopies.h"

#include "files/FileWriting.h"

#include <system_error>

namespace
{
namespace fs = std::filesystem;

// Only the program's own files are taken, whatever else the folder holds.
constexpr const char* ownPrefix = "Velka.";

bool isRecoveryCopy (const fs::path& path)
{
    const auto name = path.filename().string();
    const std::string suffix = recoveryCopySuffix;
    return name.size() > suffix.size() && name.rfind (ownPrefix, 0) == 0
        && name.compare (name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

fs::path fileOfCopy (const fs::path& copy)
{
    auto file = copy;
    file.replace_extension();
    return file;
}

// A missing file counts as older than any copy.
bool newerThan (const fs::path& a, const fs::path& b)
{
    std::error_code error;
    const auto timeOfB = fs::last_write_time (b, error);
    if (error)
        return true;
    return fs::last_write_time (a, error) > timeOfB && ! error;
}

std::vector<fs::path> recoveryCopiesIn (const fs::path& folder)
{
    std::vector<fs::path> copies;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator (folder, error))
        if (isRecoveryCopy (entry.path()) && entry.is_regular_file (error))
            copies.push_back (entry.path());
    return copies;
}
} // namespace

std::vector<std::string> beginRun (const fs::path& folder)
{
    std::vector<std::string> taken;
    std::error_code error;
    const bool uncleanEnd = fs::exists (folder / runningMarkerName, error);

    for (const auto& copy : recoveryCopiesIn (folder))
    {
        const auto file = fileOfCopy (copy);
        if (uncleanEnd && newerThan (copy, file) && moveFileOver (copy, file))
            taken.push_back (file.filename().string());
        else
            fs::remove (copy, error);
    }

    const std::string marker = "running\n";
    replaceFileContents (folder / runningMarkerName, reinterpret_cast<const std::uint8_t*> (marker.data()), marker.size());
    return taken;
}

void endRun (const fs::path& folder)
{
    bool allWritten = true;
    std::error_code error;
    for (const auto& copy : recoveryCopiesIn (folder))
    {
        if (newerThan (copy, fileOfCopy (copy)))
            allWritten = false;
        else
            fs::remove (copy, error);
    }
    if (allWritten)
        fs::remove (folder / runningMarkerName, error);
}

RecoveryCopies::RecoveryCopies (fs::path f, std::vector<SavedFile> files) : folder (std::move (f))
{
    for (auto& file : files)
    {
        const auto now = fingerprintOf (file);
        tracked.push_back ({ std::move (file), now, now });
    }
}

std::string RecoveryCopies::fingerprintOf (const SavedFile& file) const
{
    return file.fingerprint ? file.fingerprint() : file.contents();
}

void RecoveryCopies::pass (double now)
{
    if (lastLook >= 0.0 && now - lastLook < lookPeriod)
        return;
    lastLook = now;
    for (auto& t : tracked)
        look (t, now);
}

void RecoveryCopies::look (Tracked& t, double now)
{
    const auto current = fingerprintOf (t.file);
    const bool stillSinceLastLook = current == t.seen;
    t.seen = current;

    if (current == t.written)
    {
        t.changedSince = -1.0;
        return;
    }
    if (t.changedSince < 0.0)
        t.changedSince = now;
    if (! stillSinceLastLook && now - t.changedSince < longestDelay)
        return;

    const auto bytes = t.file.fingerprint ? t.file.contents() : current;
    const auto copy = folder / (t.file.name + recoveryCopySuffix);
    if (replaceFileContents (copy, reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size()))
    {
        // Taking the contents may have settled more of them (the settings
        // take the plug-ins' states along): the copy holds that.
        t.written = t.file.fingerprint ? fingerprintOf (t.file) : current;
        t.seen = t.written;
        t.changedSince = -1.0;
        return;
    }
    if (! t.failureReported && onWriteFailed)
        onWriteFailed (t.file.name);
    t.failureReported = true;
}
