#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

// What a start finds in the settings folder, and what a clean end leaves.
// A marker file exists while a program runs on the folder: found at a start,
// it tells that the last run did not end cleanly, and the recovery copies
// (RecoveryCopies.h) are taken. Nothing the user saved is ever replaced by
// what cannot be read back: a damaged copy and a file that cannot be read
// are both kept beside under another name.

constexpr const char* runningMarkerName = "Velka.running";
// A damaged copy NAME.recover is kept as NAME.recover.damaged.
constexpr const char* damagedSuffix = ".damaged";
constexpr const char* unreadableSuffix = ".unreadable";

// A file of the folder and whether given bytes can be read as it (the right
// size, a document that parses, a checksum that matches).
struct CheckedFile
{
    std::string name;
    std::function<bool (const std::string& bytes)> readable;
};

struct StartReport
{
    std::vector<std::string> recovered;    // files taken from their copies
    std::vector<std::string> damaged;      // copies kept as NAME.recover.damaged (the names kept under)
    std::vector<std::string> unreadable;   // files kept as NAME.unreadable (the names kept under)
    std::vector<std::string> notTaken;     // good copies whose file could not be written; they stay
    std::vector<std::string> lastEndFailed; // what the last end could not write
    bool uncleanEnd = false;
    // For each file that now holds its whole copy (taken, or found equal
    // to it), the label the copy carried (RecoveryCopies::label).
    std::map<std::string, std::string> labels;

    bool empty() const
    {
        return recovered.empty() && damaged.empty() && unreadable.empty() && notTaken.empty() && lastEndFailed.empty();
    }

    // Whether the file holds what belongs to `label` (a song's work). After
    // a clean end it holds what was written at that end together with the
    // others. After an unclean end only its copy can tell: the copies were
    // written one by one while the program ran, the file itself at some
    // earlier end. An empty label belongs to nothing.
    bool holdsWorkOf (const std::string& name, const std::string& label) const
    {
        if (! uncleanEnd)
            return true;
        const auto found = labels.find (name);
        return ! label.empty() && found != labels.end() && found->second == label;
    }
};

// At a start, with the folder's instance lock held. Each file of `files`
// that exists but is not a regular file or cannot be read is moved aside to
// NAME.unreadable; a link to such a file stays, to be written through, and
// the file's bytes are copied to NAME.unreadable. Then, after an unclean end
// (the marker is there), each recovery copy is checked: a whole one that
// differs from its file replaces it, a damaged one is moved aside to
// NAME.recover.damaged. After a clean end the copies are removed. Then the
// marker is laid for this run. Opens nothing but regular files.
StartReport beginRun (const std::filesystem::path& folder, const std::vector<CheckedFile>& files);

// At the end, once a file was written whole: its copy is no longer needed.
void fileSaved (const std::filesystem::path& folder, const std::string& name);

// At a clean end, after every file was written: the marker goes when no
// copy is left. A copy whose file could not be written stays, and so does
// the marker, which names the files not written, so the next start takes
// the copies and says what happened.
void endRun (const std::filesystem::path& folder, const std::vector<std::string>& notWritten);
