#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Crash recovery beside the saved files. Velka.dat, Velka.xml and Velka.js
// are written at a clean end only (they keep meaning "as at the last clean
// exit" until then); shortly after each change a recovery copy of each
// ("Velka.dat.recover", ...) is written instead. A marker file exists while
// a program runs on the folder: found at a start, it tells that the last run
// did not end cleanly, and the copies newer than their files are taken.

constexpr const char* recoveryCopySuffix = ".recover";
constexpr const char* runningMarkerName = "Velka.running";

// At a start, with the folder's instance lock held: after an unclean end
// (the marker is there) each recovery copy newer than its file replaces the
// file; the other copies are removed. Then the marker is laid for this run.
// Gives the names of the files taken from their copies.
std::vector<std::string> beginRun (const std::filesystem::path& folder);

// At a clean end, after every file was written: the copies whose file was
// written after them are removed, and with them the marker. A copy whose file
// could not be written stays, and so does the marker, so the next start
// takes it.
void endRun (const std::filesystem::path& folder);

// Writes the recovery copies of the saved files, debounced: each is looked
// at twice a second (pass), and a changed one is written once it has held
// still for one look, or at the latest two seconds after the change was
// seen. Runs on the message thread.
class RecoveryCopies
{
public:
    struct SavedFile
    {
        std::string name; // beside the others in the folder
        // The bytes the file would get now.
        std::function<std::string()> contents;
        // Cheaper text that changes whenever the contents do; empty: the
        // contents themselves.
        std::function<std::string()> fingerprint;
    };

    // The files start as unchanged: what was loaded matches what is saved.
    RecoveryCopies (std::filesystem::path folder, std::vector<SavedFile> files);

    // Called on every user-interface pass with the time in seconds.
    void pass (double now);

    static constexpr double lookPeriod = 0.5;
    static constexpr double longestDelay = 2.0;

    // Called once for each copy that could not be written (a full disk, a
    // folder that went): the program tells the user.
    std::function<void (const std::string& name)> onWriteFailed;

private:
    struct Tracked
    {
        SavedFile file;
        std::string written; // the fingerprint of the last copy, or as loaded
        std::string seen;    // the fingerprint at the last look
        double changedSince = -1.0;
        bool failureReported = false;
    };

    std::string fingerprintOf (const SavedFile& file) const;
    void look (Tracked& tracked, double now);

    std::filesystem::path folder;
    std::vector<Tracked> tracked;
    double lastLook = -1.0;
};
