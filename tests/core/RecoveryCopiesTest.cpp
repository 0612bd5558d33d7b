#include "TempFolder.h"

#include "files/RecoveryCopies.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes (const std::string& text) { return { text.begin(), text.end() }; }

// A copy cut short anywhere, or changed in any byte, is known as damaged.
TEST (SealedCopyTest, OnlyAWholeCopyGivesItsBytesBack)
{
    const std::string contents = std::string ("settings\0with a NUL", 19) + std::string (300, 'x');
    const auto sealed = sealCopy (contents);
    EXPECT_EQ (unsealCopy (sealed), contents);
    EXPECT_EQ (unsealCopy (sealCopy ("")), "");

    auto flipped = sealed;
    flipped[7] ^= 1;
    auto flippedTrailer = sealed;
    flippedTrailer.back() ^= 1;
    const std::pair<const char*, std::string> damaged[] {
        { "empty", "" },
        { "three bytes", sealed.substr (0, 3) },
        { "one byte short", sealed.substr (0, sealed.size() - 1) },
        { "one byte more", sealed + "x" },
        { "the bytes without trailer", contents },
        { "a byte changed", flipped },
        { "the checksum changed", flippedTrailer },
    };
    for (const auto& [what, copy] : damaged)
        EXPECT_FALSE (unsealCopy (copy).has_value()) << what;
}

// The label rides inside the seal: copies written before labels existed
// read back with none, and a changed label is damage like any other.
TEST (SealedCopyTest, TheLabelIsSealedWithTheBytes)
{
    const std::string contents (7244, '\x7f');
    const auto sealed = sealCopy (contents, "/songs/B.velka");
    EXPECT_EQ (unsealCopy (sealed), contents);
    EXPECT_EQ (labelOfCopy (sealed), "/songs/B.velka");
    EXPECT_EQ (labelOfCopy (sealCopy (contents)), "");

    auto otherLabel = sealed;
    otherLabel[contents.size() + 7] = 'A';
    EXPECT_FALSE (unsealCopy (otherLabel).has_value());
    EXPECT_FALSE (labelOfCopy (otherLabel).has_value());
    EXPECT_FALSE (labelOfCopy (sealed.substr (0, sealed.size() - 1)).has_value());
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

    // The file's bytes in the sealed copy.
    std::string copyOf (const std::string& name) const
    {
        const auto read = folder.read (name + recoveryCopySuffix);
        return unsealCopy ({ read.begin(), read.end() }).value_or ("(damaged copy)");
    }

    std::string labelOf (const std::string& name) const
    {
        const auto read = folder.read (name + recoveryCopySuffix);
        return labelOfCopy ({ read.begin(), read.end() }).value_or ("(damaged copy)");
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
    copies.onWriteFailed = [&failed] (const std::string& name, const std::string& reason)
    {
        EXPECT_FALSE (reason.empty());
        failed.push_back (name);
    };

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
// The copies of one moment are one set. A song opened while its steps are
// edited at every look changes the settings once (they name the song) and
// the sequence on and on: the settings are due half a second later, and the
// sequence's copy is written with them then, not two seconds later, so a
// crash in between cannot find the new song named beside the old sequence.
// Each copy carries the label of the moment its contents were taken.
TEST_F (RecoveryCopiesTest, ChangedFilesAreWrittenTogetherWithTheLabelOfTheirMoment)
{
    std::string song = "A";
    auto copies = makeCopies();
    copies.label = [&song] { return song; };
    copies.pass (0.0);

    song = "B";
    setting = "song B";
    sequence = "B edit 0";
    copies.pass (0.5);
    EXPECT_FALSE (hasCopy ("Velka.xml")) << "a change is not written at first sight";
    sequence = "B edit 1";
    copies.pass (1.0);
    EXPECT_EQ (copyOf ("Velka.xml"), "<full song B>");
    EXPECT_EQ (copyOf ("Velka.dat"), "B edit 1");
    EXPECT_EQ (labelOf ("Velka.xml"), "B");
    EXPECT_EQ (labelOf ("Velka.dat"), "B");

    // A file alone is written alone, labelled as it is then.
    song = "C";
    sequence = "C edit";
    copies.pass (1.5);
    copies.pass (2.0);
    EXPECT_EQ (copyOf ("Velka.dat"), "C edit");
    EXPECT_EQ (labelOf ("Velka.dat"), "C");
    EXPECT_EQ (labelOf ("Velka.xml"), "B");
}

// The label is asked after the contents were taken: a song switch made
// while they are taken cannot give older contents a newer label.
TEST_F (RecoveryCopiesTest, TheLabelIsTakenAfterTheContents)
{
    std::string song = "A";
    RecoveryCopies copies (folder.path, { { "Velka.dat", [&] { song = "B"; return sequence; }, [this] { return sequence; } } });
    copies.label = [&song] { return song; };
    sequence = "edited";
    copies.pass (0.0);
    copies.pass (0.5);
    EXPECT_EQ (labelOf ("Velka.dat"), "B");
}
} // namespace
