/*
 * Checks the settings folder at a start and keeps a marker file there while the program runs.
 * beginRun reads the marker left by the last run: if it is there, that run did not end cleanly,
 * and the recovery copies replace their files. If it is not, the copies are deleted. Files of
 * `files` that cannot be read are first moved aside, and then a fresh marker is written. fileSaved
 * drops a file's copy once the file is written whole. endRun removes the marker only when no copy
 * is left and nothing failed. Calls go beginRun, then fileSaved per file, then endRun.
 */
#include "files/StartOfRun.h"

#include "files/FileWriting.h"
#include "files/RecoveryCopies.h"

#include <algorithm>
#include <sstream>
#include <system_error>

namespace
{
namespace fs = std::filesystem;

// Only the program's own files are taken, whatever else the folder holds.
constexpr const char* ownPrefix = "Velka.";
constexpr const char* markerFirstLine = "running";

bool endsWith (const std::string& text, const std::string& suffix)
{
    // The name must be strictly longer than the suffix, so a name that is the suffix alone does
    // not match.
    return text.size() > suffix.size() && text.compare (text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isRecoveryCopy (const fs::path& path)
{
    const auto name = path.filename().string();
    return name.rfind (ownPrefix, 0) == 0 && endsWith (name, recoveryCopySuffix);
}

std::string fileNameOfCopy (const fs::path& copy)
{
    const auto name = copy.filename().string();
    // Only called on names isRecoveryCopy accepted, so the suffix is there to strip.
    return name.substr (0, name.size() - std::string (recoveryCopySuffix).size());
}

const CheckedFile* checkFor (const std::vector<CheckedFile>& files, const std::string& name)
{
    const auto found = std::find_if (files.begin(), files.end(), [&name] (const CheckedFile& f) { return f.name == name; });
    return found == files.end() ? nullptr : &*found;
}

bool readableAs (const CheckedFile* check, const std::string& bytes)
{
    // A file with no check, or with an empty check function, takes any bytes.
    return check == nullptr || ! check->readable || check->readable (bytes);
}

std::vector<fs::path> recoveryCopiesIn (const fs::path& folder)
{
    std::vector<fs::path> copies;
    std::error_code error;
    // A folder that cannot be listed sets `error` and yields no copies, not an exception.
    for (const auto& entry : fs::directory_iterator (folder, error))
        if (isRecoveryCopy (entry.path()))
            copies.push_back (entry.path());
    // Sorted so the copies are handled in the same order on every start.
    std::sort (copies.begin(), copies.end());
    return copies;
}

// The marker's lines after the first: the files the last end could not write.
std::vector<std::string> namesInMarker (const fs::path& marker)
{
    std::vector<std::string> names;
    const auto text = readRegularFile (marker);
    if (! text)
        return names;
    std::istringstream lines (*text);
    std::string line;
    // The first line is the marker's fixed first word, not a file name.
    std::getline (lines, line);
    while (std::getline (lines, line))
        if (! line.empty())
            names.push_back (line);
    return names;
}

bool writeMarker (const fs::path& folder, const std::vector<std::string>& notWritten)
{
    std::string text = std::string (markerFirstLine) + "\n";
    for (const auto& name : notWritten)
        text += name + "\n";
    return replaceFileContents (folder / runningMarkerName, reinterpret_cast<const std::uint8_t*> (text.data()), text.size(), MissingFolder::make);
}

void keepUnreadable (const fs::path& folder, const CheckedFile& file, StartReport& report)
{
    const auto path = folder / file.name;
    if (! isPresent (path))
        return;
    // A regular file that reads and passes its check stays; a missing or failing read is kept
    // aside too.
    if (const auto bytes = readRegularFile (path); bytes && readableAs (&file, *bytes))
        return;
    if (const auto keptAs = keepAside (path, unreadableSuffix); ! keptAs.empty())
        report.unreadable.push_back (keptAs);
}

void takeCopy (const fs::path& copy, const std::vector<CheckedFile>& files, StartReport& report)
{
    const auto name = fileNameOfCopy (copy);
    const auto file = copy.parent_path() / name;
    const auto sealed = readRegularFile (copy);
    const auto bytes = sealed ? unsealCopy (*sealed) : std::nullopt;
    const auto label = sealed ? labelOfCopy (*sealed) : std::nullopt;

    // A copy that cannot be unsealed, or whose bytes fail the file's check, never replaces the
    // file.
    if (! bytes || ! readableAs (checkFor (files, name), *bytes))
    {
        if (const auto keptAs = moveAside (copy, damagedSuffix); ! keptAs.empty())
            report.damaged.push_back (keptAs);
        return;
    }

    std::error_code error;
    // Equal bytes mean the file already holds the copy: its label is recorded and the copy goes
    // without a write.
    if (readRegularFile (file) == bytes)
    {
        report.labels[name] = *label;
        fs::remove (copy, error);
        return;
    }
    if (! replaceFileContents (file, reinterpret_cast<const std::uint8_t*> (bytes->data()), bytes->size(), MissingFolder::make))
    {
        // The copy stays on disk, so the next start tries it again.
        report.notTaken.push_back (name);
        return;
    }
    report.recovered.push_back (name);
    report.labels[name] = *label;
    fs::remove (copy, error);
}
} // namespace

StartReport beginRun (const fs::path& folder, const std::vector<CheckedFile>& files)
{
    StartReport report;
    const auto marker = folder / runningMarkerName;
    report.uncleanEnd = isPresent (marker);
    if (report.uncleanEnd)
        report.lastEndFailed = namesInMarker (marker);

    // Unreadable files are kept aside before any copy is written over them.
    for (const auto& file : files)
        keepUnreadable (folder, file, report);

    for (const auto& copy : recoveryCopiesIn (folder))
    {
        if (report.uncleanEnd)
        {
            takeCopy (copy, files, report);
            continue;
        }
        std::error_code error;
        // After a clean end every file was written, so leftover copies are stale.
        fs::remove (copy, error);
    }

    // Written with no names: the marker is then only its first line.
    writeMarker (folder, {});
    return report;
}

void fileSaved (const fs::path& folder, const std::string& name)
{
    std::error_code error;
    fs::remove (folder / (name + recoveryCopySuffix), error);
}

void endRun (const fs::path& folder, const std::vector<std::string>& notWritten)
{
    // A copy still present, for example from a file that could not be written, keeps the marker,
    // so the next start sees an unclean end.
    if (recoveryCopiesIn (folder).empty() && notWritten.empty())
    {
        std::error_code error;
        fs::remove (folder / runningMarkerName, error);
        return;
    }
    writeMarker (folder, notWritten);
}
