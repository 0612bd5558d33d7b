#include "TempFolder.h"

#include "files/RecoveryCopies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes (const std::string& text) { return { text.begin(), text.end() }; }

class RecoveryStartTest : public ::testing::Test
{
protected:
    // Writes a file whose modification time lies `age` seconds in the past.
    void writeAged (const std::string& name, const std::string& text, int age)
    {
        folder.write (name, bytes (text));
        fs::last_write_time (folder.path / name, fs::file_time_type::clock::now() - std::chrono::seconds (age));
    }

    bool has (const std::string& name) const { return fs::exists (folder.path / name); }

    TempFolder folder;
};

// After an unclean end (the marker left behind) a copy newer than its file,
// or without one, is taken; an older copy is dropped. After a clean end no
// copy is taken, however new.
TEST_F (RecoveryStartTest, CopiesNewerThanTheirFilesAreTakenAfterAnUncleanEndOnly)
{
    struct Case
    {
        const char* name;
        bool markerLeft;
        int fileAge;   // -1: no file
        int copyAge;
        bool taken;
    };
    const Case cases[] {
        { "unclean, copy newer", true, 60, 10, true },
        { "unclean, no file", true, -1, 10, true },
        { "unclean, copy older", true, 10, 60, false },
        { "clean, copy newer", false, 60, 10, false },
    };

    for (const auto& c : cases)
    {
        for (const auto& name : folder.names())
            fs::remove (folder.path / name);
        if (c.markerLeft)
            writeAged (runningMarkerName, "running\n", 100);
        if (c.fileAge >= 0)
            writeAged ("Velka.dat", "saved", c.fileAge);
        writeAged ("Velka.dat.recover", "recovered", c.copyAge);
        writeAged ("notes.txt.recover", "not ours", 1);

        const auto taken = beginRun (folder.path);

        EXPECT_EQ (taken, c.taken ? std::vector<std::string> { "Velka.dat" } : std::vector<std::string> {}) << c.name;
        const auto expected = c.taken ? "recovered" : c.fileAge >= 0 ? "saved" : "";
        EXPECT_EQ (folder.read ("Velka.dat"), bytes (expected)) << c.name;
        EXPECT_FALSE (has ("Velka.dat.recover")) << c.name;
        EXPECT_TRUE (has ("notes.txt.recover")) << c.name;
        EXPECT_TRUE (has (runningMarkerName)) << c.name << ": this run's marker";
    }
}

// A clean end removes the copies that the files were written after, and the
// marker; a copy whose file could not be written stays, with the marker, so
// the next start takes it.
TEST_F (RecoveryStartTest, CleanEndKeepsOnlyCopiesWhoseFileWasNotWritten)
{
    beginRun (folder.path);
    writeAged ("Velka.xml.recover", "settings copy", 30);
    writeAged ("Velka.xml", "settings saved", 0);
    endRun (folder.path);
    EXPECT_EQ (folder.names(), std::vector<std::string> { "Velka.xml" });

    beginRun (folder.path);
    writeAged ("Velka.dat", "old", 60);
    writeAged ("Velka.dat.recover", "newer", 10);
    endRun (folder.path);
    EXPECT_TRUE (has ("Velka.dat.recover"));
    ASSERT_TRUE (has (runningMarkerName));

    EXPECT_EQ (beginRun (folder.path), std::vector<std::string> { "Velka.dat" });
    EXPECT_EQ (folder.read ("Velka.dat"), bytes ("newer"));
}

class RecoveryCopiesTest : public ::testing::Test
{
protected:
    RecoveryCopies makeCopies()
    {
        return RecoveryCopies (folder.path, { { "Velka.dat", [this] { return sequence; }, {} },
                                              { "Velka.xml", [this] { return "<full " + setting + ">"; },
                                                [this] { return setting; } } });
    }

    std::string copyOf (const std::string& name) const
    {
        const auto read = folder.read (name + recoveryCopySuffix);
        return { read.begin(), read.end() };
    }

    bool hasCopy (const std::string& name) const { return fs::exists (folder.path / (name + recoveryCopySuffix)); }

    TempFolder folder;
    std::string sequence = "loaded";
    std::string setting = "bpm 120";
};

TEST_F (RecoveryCopiesTest, NothingIsWrittenWhileNothingChanged)
{
    auto copies = makeCopies();
    for (double t = 0.0; t < 10.0; t += 0.1)
        copies.pass (t);
    EXPECT_TRUE (folder.names().empty());
}

// A change is written once it held still for one look; with a fingerprint
// the copy gets the full contents.
TEST_F (RecoveryCopiesTest, ChangeIsWrittenOnceItHoldsStill)
{
    auto copies = makeCopies();
    copies.pass (0.0);
    sequence = "one note";
    setting = "bpm 133";
    copies.pass (0.1); // within the look period: not looked at
    copies.pass (0.5);
    EXPECT_FALSE (hasCopy ("Velka.dat"));
    copies.pass (1.0);
    EXPECT_EQ (copyOf ("Velka.dat"), "one note");
    EXPECT_EQ (copyOf ("Velka.xml"), "<full bpm 133>");

    // Back to what was saved in the copy: nothing more is written.
    fs::remove (folder.path / "Velka.dat.recover");
    copies.pass (1.5);
    copies.pass (2.0);
    EXPECT_FALSE (hasCopy ("Velka.dat"));
}

// A file that changes at every look (a script editing while playing) is
// still written, two seconds after its change was first seen.
TEST_F (RecoveryCopiesTest, ContinuousChangeIsWrittenWithinTheLongestDelay)
{
    auto copies = makeCopies();
    double written = -1.0;
    for (int look = 0; look <= 10 && written < 0.0; ++look)
    {
        sequence = "edit " + std::to_string (look);
        copies.pass (look * RecoveryCopies::lookPeriod);
        if (hasCopy ("Velka.dat"))
            written = look * RecoveryCopies::lookPeriod;
    }
    EXPECT_DOUBLE_EQ (written, RecoveryCopies::longestDelay);
    EXPECT_EQ (copyOf ("Velka.dat"), "edit 4");
}

// Taking the contents may change what the fingerprint sees (the settings take
// the plug-ins' states along, which a plug-in may give differently each
// time): the copy then holds that, and is not written again and again.
TEST_F (RecoveryCopiesTest, WhatTheContentsSettleIsNotAChange)
{
    int statesTaken = 0;
    std::string state = "state 0";
    RecoveryCopies copies (folder.path, { { "Velka.xml",
                                            [&] { state = "state " + std::to_string (++statesTaken); return setting + state; },
                                            [&] { return setting + state; } } });
    setting = "bpm 133";
    for (double t = 0.0; t <= 5.0; t += 0.5)
        copies.pass (t);
    EXPECT_EQ (statesTaken, 1);
    EXPECT_EQ (copyOf ("Velka.xml"), "bpm 133state 1");
}

TEST_F (RecoveryCopiesTest, FailedWriteIsReportedOnceAndTriedAgain)
{
    auto copies = makeCopies();
    std::vector<std::string> failed;
    copies.onWriteFailed = [&failed] (const std::string& name) { failed.push_back (name); };

    // The copy cannot be made where a folder of its name stands.
    fs::create_directories (folder.path / "Velka.dat.recover.part");
    folder.write ("Velka.dat.recover.part/keep", bytes ("x"));
    sequence = "one note";
    for (double t = 0.0; t <= 3.0; t += 0.5)
        copies.pass (t);
    EXPECT_EQ (failed, std::vector<std::string> { "Velka.dat" });

    fs::remove_all (folder.path / "Velka.dat.recover.part");
    copies.pass (3.5);
    EXPECT_EQ (copyOf ("Velka.dat"), "one note");
}
} // namespace
