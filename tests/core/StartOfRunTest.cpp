#include "TempFolder.h"

#include "files/RecoveryCopies.h"
#include "files/StartOfRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#if ! defined(_WIN32)
 #include <sys/stat.h>
#endif

namespace
{
namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes (const std::string& text) { return { text.begin(), text.end() }; }
using Names = std::vector<std::string>;

// "Velka.dat" must hold exactly 8 bytes here; "Velka.js" any bytes.
const std::vector<CheckedFile> checks {
    { "Velka.dat", [] (const std::string& b) { return b.size() == 8; } },
    { "Velka.js", {} },
};

class StartOfRunTest : public ::testing::Test
{
protected:
    void write (const std::string& name, const std::string& text) { folder.write (name, bytes (text)); }
    std::string read (const std::string& name) const
    {
        const auto b = folder.read (name);
        return { b.begin(), b.end() };
    }
    bool has (const std::string& name) const
    {
        std::error_code error;
        return fs::symlink_status (folder.path / name, error).type() != fs::file_type::not_found;
    }
    void clear()
    {
        for (const auto& name : folder.names())
            fs::remove_all (folder.path / name);
    }
    bool canMakeLinks() const
    {
        std::error_code error;
        fs::create_symlink ("x", folder.path / "probe", error);
        fs::remove (folder.path / "probe");
        return ! error;
    }

    TempFolder folder;
};

// After an unclean end a whole copy that differs from its file takes its
// place, whatever the time stamps say; a damaged copy never does and is kept
// beside. After a clean end no copy is taken.
TEST_F (StartOfRunTest, OnlyWholeCopiesReplaceTheirFilesAfterAnUncleanEnd)
{
    const auto good = sealCopy ("recovrd!");
    struct Case
    {
        const char* what;
        bool markerLeft;
        const char* file; // null: none
        std::string copy;
        bool fileAhead;   // the file's time stamp lies a day ahead
        const char* fileAfter;
        Names recovered;
        Names damaged;
    };
    const Case cases[] {
        { "copy differs", true, "saved..!", good, false, "recovrd!", { "Velka.dat" }, {} },
        { "no file", true, nullptr, good, false, "recovrd!", { "Velka.dat" }, {} },
        { "file stamped ahead", true, "saved..!", good, true, "recovrd!", { "Velka.dat" }, {} },
        { "copy equals file", true, "recovrd!", good, false, "recovrd!", {}, {} },
        { "copy empty", true, "saved..!", "", false, "saved..!", {}, { "Velka.dat.recover.damaged" } },
        { "copy cut short", true, "saved..!", good.substr (0, good.size() - 3), false, "saved..!", {}, { "Velka.dat.recover.damaged" } },
        { "copy one byte more", true, "saved..!", good + "x", false, "saved..!", {}, { "Velka.dat.recover.damaged" } },
        { "sealed, wrong size", true, "saved..!", sealCopy ("too long a file"), false, "saved..!", {}, { "Velka.dat.recover.damaged" } },
        { "clean end", false, "saved..!", good, false, "saved..!", {}, {} },
    };

    for (const auto& c : cases)
    {
        clear();
        if (c.markerLeft)
            write (runningMarkerName, "running\n");
        if (c.file != nullptr)
            write ("Velka.dat", c.file);
        if (c.fileAhead)
            fs::last_write_time (folder.path / "Velka.dat", fs::file_time_type::clock::now() + std::chrono::hours (24));
        write ("Velka.dat.recover", c.copy);
        write ("notes.txt.recover", "not ours");

        const auto report = beginRun (folder.path, checks);

        EXPECT_EQ (report.recovered, c.recovered) << c.what;
        EXPECT_EQ (report.damaged, c.damaged) << c.what;
        EXPECT_TRUE (report.unreadable.empty()) << c.what;
        EXPECT_EQ (read ("Velka.dat"), c.fileAfter) << c.what;
        EXPECT_FALSE (has ("Velka.dat.recover")) << c.what;
        if (! c.damaged.empty())
        {
            EXPECT_EQ (read (c.damaged[0]), c.copy) << c.what << ": the damaged copy is kept as it was";
        }
        EXPECT_TRUE (has ("notes.txt.recover")) << c.what;
        EXPECT_EQ (read (runningMarkerName), "running\n") << c.what << ": this run's marker";
    }
}

// After a crash Velka.dat holds a song's work only when its copy says so:
// the copies were written at different moments, the file itself at some
// earlier end. After a clean end the files were written together.
TEST_F (StartOfRunTest, OnlyALabelledCopyTellsWhoseWorkAFileHoldsAfterAnUncleanEnd)
{
    struct Case
    {
        const char* what;
        bool markerLeft;
        std::string copy; // empty: none
        const char* file;
        bool ofA;         // holds the work of "A"
        bool ofB;
    };
    const Case cases[] {
        { "clean end", false, sealCopy ("recovrd!", "B"), "saved..!", true, true },
        { "copy of A taken", true, sealCopy ("recovrd!", "A"), "saved..!", true, false },
        { "copy of A equal to its file", true, sealCopy ("saved..!", "A"), "saved..!", true, false },
        { "no copy", true, "", "saved..!", false, false },
        { "copy of no song", true, sealCopy ("recovrd!"), "saved..!", false, false },
        { "copy damaged", true, sealCopy ("recovrd!", "A").substr (1), "saved..!", false, false },
        { "copy not taken", true, sealCopy ("recovrd!", "A"), nullptr, false, false },
    };
    for (const auto& c : cases)
    {
        clear();
        if (c.markerLeft)
            write (runningMarkerName, "running\n");
        if (! c.copy.empty())
            write ("Velka.dat.recover", c.copy);
        if (c.file != nullptr)
            write ("Velka.dat", c.file);
        else
            fs::create_directories (folder.path / "Velka.dat.part"); // the file cannot be written

        const auto report = beginRun (folder.path, checks);
        EXPECT_EQ (report.holdsWorkOf ("Velka.dat", "A"), c.ofA) << c.what;
        EXPECT_EQ (report.holdsWorkOf ("Velka.dat", "B"), c.ofB) << c.what;
        EXPECT_EQ (report.holdsWorkOf ("Velka.dat", ""), ! c.markerLeft) << c.what << ": no song's work";
        EXPECT_EQ (report.holdsWorkOf ("Velka.js", "A"), ! c.markerLeft) << c.what << ": a file without a copy";
    }
}

// A file that exists but cannot be read is moved aside, never opened when it
// is not a regular file, and an earlier one kept aside is not written over.
TEST_F (StartOfRunTest, UnreadableFilesAreKeptAside)
{
    write ("Velka.dat", "seven b");
    write ("Velka.dat.unreadable", "from an earlier start");
    fs::create_directory (folder.path / "Velka.js");
    write ("Velka.js/inside", "kept");

    auto report = beginRun (folder.path, checks);
    EXPECT_EQ (report.unreadable, (Names { "Velka.dat.unreadable.2", "Velka.js.unreadable" }));
    EXPECT_EQ (read ("Velka.dat.unreadable"), "from an earlier start");
    EXPECT_EQ (read ("Velka.dat.unreadable.2"), "seven b");
    EXPECT_EQ (read ("Velka.js.unreadable/inside"), "kept");
    EXPECT_FALSE (has ("Velka.dat"));
    EXPECT_FALSE (has ("Velka.js"));

    // Readable files stay where they are, and say nothing.
    write ("Velka.dat", "8 bytes!");
    write ("Velka.js", std::string ("\xF0\x28\0 any bytes", 13));
    endRun (folder.path, {});
    report = beginRun (folder.path, checks);
    EXPECT_TRUE (report.empty());
    EXPECT_EQ (read ("Velka.dat"), "8 bytes!");

#if ! defined(_WIN32)
    // A pipe would block whoever opened it.
    fs::remove (folder.path / "Velka.js");
    ASSERT_EQ (mkfifo ((folder.path / "Velka.js").c_str(), 0600), 0);
    endRun (folder.path, {});
    report = beginRun (folder.path, checks);
    EXPECT_EQ (report.unreadable, Names { "Velka.js.unreadable.2" });
    EXPECT_TRUE (fs::is_fifo (folder.path / "Velka.js.unreadable.2"));
#endif
}

// A file that is a link into another folder (a synced folder, another file
// system) gets the copy written where the link leads; the link stays. A loop
// of links cannot be read and is kept aside as it is.
TEST_F (StartOfRunTest, CopiesAreWrittenThroughLinks)
{
    if (! canMakeLinks())
        GTEST_SKIP() << "no symbolic links here";
    TempFolder synced;
    synced.write ("mine.dat", bytes ("saved..!"));
    fs::create_symlink (synced.path / "mine.dat", folder.path / "Velka.dat");
    fs::create_symlink ("Velka.js", folder.path / "Velka.js.loop");
    fs::create_symlink ("Velka.js.loop", folder.path / "Velka.js");
    write (runningMarkerName, "running\n");
    write ("Velka.dat.recover", sealCopy ("recovrd!"));

    const auto report = beginRun (folder.path, checks);
    EXPECT_EQ (report.recovered, Names { "Velka.dat" });
    EXPECT_EQ (report.unreadable, Names { "Velka.js.unreadable" });
    EXPECT_TRUE (fs::is_symlink (folder.path / "Velka.dat"));
    EXPECT_EQ (synced.read ("mine.dat"), bytes ("recovrd!"));
    EXPECT_EQ (synced.names(), Names { "mine.dat" });
    EXPECT_TRUE (fs::is_symlink (folder.path / "Velka.js.unreadable"));
}

// A file that is a link into another folder (a synced folder, say) and
// cannot be read as what it should be stays a link, so that what Velka
// writes goes on reaching that folder; its bytes are kept beside the link as
// NAME.unreadable. A link to what cannot be written through (a folder) is
// kept aside itself, as a plain file is.
TEST_F (StartOfRunTest, UnreadableFilesBehindLinksKeepTheirLinks)
{
    if (! canMakeLinks())
        GTEST_SKIP() << "no symbolic links here";
    const std::vector<CheckedFile> threeFiles {
        { "Velka.dat", [] (const std::string& b) { return b.size() == 8; } },
        { "Velka.xml", [] (const std::string& b) { return b.starts_with ("<settings"); } },
        { "Velka.js", {} },
    };
    struct Case
    {
        const char* name;
        const char* target; // in the other folder
        const char* bytes;  // null: the target is a folder
        bool keptAside;
        bool linkStays;
    };
    const Case cases[] {
        { "Velka.dat", "mine.dat", "seven b", true, true },
        { "Velka.xml", "mine.xml", "<settin", true, true },
        { "Velka.js", "mine.js", "\xF0\x28 any bytes", false, true },
        { "Velka.js", "scripts", nullptr, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.name) + " -> " + c.target);
        clear();
        TempFolder synced;
        if (c.bytes != nullptr)
            synced.write (c.target, bytes (c.bytes));
        else
            fs::create_directory (synced.path / c.target);
        fs::create_symlink (synced.path / c.target, folder.path / c.name);

        const auto report = beginRun (folder.path, threeFiles);
        const auto keptAs = std::string (c.name) + unreadableSuffix;
        EXPECT_EQ (report.unreadable, c.keptAside ? Names { keptAs } : Names {});
        EXPECT_EQ (fs::is_symlink (folder.path / c.name), c.linkStays);
        EXPECT_EQ (synced.names(), Names { c.target }) << "the other folder is left as it was";
        if (c.bytes == nullptr)
        {
            EXPECT_TRUE (fs::is_symlink (folder.path / keptAs));
            continue;
        }
        EXPECT_EQ (synced.read (c.target), bytes (c.bytes));
        if (c.keptAside)
        {
            EXPECT_FALSE (fs::is_symlink (folder.path / keptAs));
            EXPECT_EQ (read (keptAs), c.bytes);
        }
    }
}

// A clean end: each file written drops its copy, and the marker goes once
// none is left. A file that could not be written keeps its copy and is
// named in the marker; the next start takes the copy and says both.
TEST_F (StartOfRunTest, CleanEndKeepsTheCopiesOfFilesNotWritten)
{
    beginRun (folder.path, checks);
    write ("Velka.dat.recover", sealCopy ("recovrd!"));
    write ("Velka.js.recover", sealCopy ("script"));
    write ("Velka.dat", "saved..!");
    fileSaved (folder.path, "Velka.js");
    endRun (folder.path, { "Velka.dat" });
    EXPECT_EQ (folder.names(), (Names { "Velka.dat", "Velka.dat.recover", runningMarkerName }));

    const auto report = beginRun (folder.path, checks);
    EXPECT_EQ (report.recovered, Names { "Velka.dat" });
    EXPECT_EQ (report.lastEndFailed, Names { "Velka.dat" });
    EXPECT_EQ (read ("Velka.dat"), "recovrd!");

    fileSaved (folder.path, "Velka.dat");
    endRun (folder.path, {});
    EXPECT_EQ (folder.names(), Names { "Velka.dat" });
}
} // namespace
