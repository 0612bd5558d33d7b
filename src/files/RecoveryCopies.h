#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Crash recovery beside the saved files. Velka.dat, Velka.xml and Velka.js
// are written at a clean end only (they keep meaning "as at the last clean
// exit" until then); shortly after each change a recovery copy of each
// ("Velka.dat.recover", ...) is written instead. A copy is sealed: the
// file's bytes are followed by a label naming what they belong to (the song
// the work is of) and a trailer with their length and checksum, so a copy
// cut short or damaged is known as such before it could replace its file
// (see StartOfRun.h).

constexpr const char* recoveryCopySuffix = ".recover";

// The file's bytes, the label, then the trailer: "VLKR", the length of the
// bytes (64-bit) and the FNV-1a (32-bit) of bytes and label, both
// little-endian.
std::string sealCopy (const std::string& bytes, const std::string& label = {});
// The file's bytes of a sealed copy; nothing when its trailer is missing or
// does not match them.
std::optional<std::string> unsealCopy (const std::string& copy);
// The label of a sealed copy; nothing when the copy is not whole.
std::optional<std::string> labelOfCopy (const std::string& copy);

// Writes the recovery copies of the saved files, debounced: each is looked
// at twice a second (pass), and a changed one is due once it has held still
// for one look, or at the latest two seconds after the change was seen. The
// copies of one moment are one set: when any is due, every file changed by
// then gets its copy in the same pass. Runs on the message thread.
class RecoveryCopies
{
public:
    struct SavedFile
    {
        std::string name; // beside the others in the folder
        // The bytes the file would get now.
        std::function<std::string()> contents;
        // Cheaper text that changes whenever the contents do (a change
        // count, say); empty: the contents themselves.
        std::function<std::string()> fingerprint;
    };

    // The files start as unchanged: what was loaded matches what is saved.
    RecoveryCopies (std::filesystem::path folder, std::vector<SavedFile> files);

    // Called on every user-interface pass with the time in seconds.
    void pass (double now);

    static constexpr double lookPeriod = 0.5;
    static constexpr double longestDelay = 2.0;

    // Names what the contents belong to at this moment; asked after each
    // file's contents were taken, and sealed into its copy.
    std::function<std::string()> label;

    // Called once for each copy that could not be written (a full disk, a
    // read-only folder), with the reason: the program tells the user.
    std::function<void (const std::string& name, const std::string& reason)> onWriteFailed;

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
    // Whether the file changed since its last copy; `due` is set when the
    // change is one to be written now.
    bool look (Tracked& tracked, double now, bool& due);
    void write (Tracked& tracked);

    std::filesystem::path folder;
    std::vector<Tracked> tracked;
    double lastLook = -1.0;
};
