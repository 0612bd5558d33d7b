/*
 * Tests saving and loading the global sequence state through saveSequenceData and
 * loadSequenceData, in a temporary folder handed to the engine as the host's settings folder. The
 * fixed-size file is checked by offset: 14-byte step records at (track * 128 + step) * 14, 10-byte
 * track property records from 7168, then channels from 7208, volumes from 7212 and programs from
 * 7228. A save also writes a companion file holding probability and ratchet, bound to the sequence
 * file it was written with. The cases cover the exact-size rule, replacement through a ".part"
 * temporary file, symbolic links, non-ASCII folders, a vanished folder, and the repair of
 * out-of-range fields.
 */
#include "RecordingHost.h"
#include "TempFolder.h"

#include "engine/Playback.h"
#include "engine/SequenceData.h"
#include "files/SequenceCompanion.h"
#include "files/SequenceFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <vector>

namespace
{
// Offset of the third track's property record: 7168 + 2 * 10 = 7188.
constexpr std::size_t tr3Props = 7168 + 2 * 10;

std::string companionName() { return std::string (sequenceFileName) + sequenceCompanionSuffix; }

// After any successful save the folder must hold exactly these two files, with no temporary file
// left over.
const std::vector<std::string> bothFiles { sequenceFileName, companionName() };

class SequenceFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both save and load find their file through the host's settings folder, so every test
        // works inside its own temporary folder.
        host.folder = folder.text();
        timeBase = 48;
        playing = 0;
        // The host is cleared after the sequence is reset, so tests see only what is sent
        // afterwards.
        clearSequenceData();
        host.clear();
    }

    // Tr3: 96 steps, "1/8" triplet, swing -12, loop 40..50 on, channel 10,
    // volume 90, a chord on step 41.
    static void editTrack3()
    {
        // Three blocks give track index 2 its 96 used steps, which the reload checks.
        setBlocks (2, 3);
        setStepTime (2, 3);
        setTripret (2, 1);
        setSwingValue (2, -12);
        trackProps[2].LoopStart = 40;
        trackProps[2].LoopEnd = 50;
        trackProps[2].LoopOn = 1;
        setChannel (2, 9);
        setVolume (2, 90);
        steps[2][41].Note[0] = 60;
        steps[2][41].Note[3] = 67;
        trackProps[2].Reserved = 77;
    }

    std::vector<std::uint8_t> savedBytes()
    {
        // A failed save fails the test without stopping it, and the bytes on disk are still
        // returned.
        EXPECT_TRUE (saveSequenceData());
        return folder.read (sequenceFileName);
    }

    // MinGW's C++ library, as used for Windows, neither makes nor sees
    // symbolic links.
    bool canMakeLinks() const
    {
        const auto probe = folder.path / "link-probe";
        std::error_code error;
        // The error from this probe link decides whether the link tests run or are skipped.
        std::filesystem::create_symlink (sequenceFileName, probe, error);
        std::error_code ignored;
        std::filesystem::remove (probe, ignored);
        return ! error;
    }

    TempFolder folder;
    RecordingHost host;
};

TEST_F (SequenceFileTest, Track3ComesBackWithoutSendingAnything)
{
    editTrack3();
    const auto bytes = savedBytes();
    ASSERT_EQ (bytes.size(), sequenceFileSize);

    // Worked layout: StepTime 3, Tripret 1, swing -12 as little-endian F4 FF, Blocks 3, loop
    // 40..50, LoopOn 1, byte 8 is 0, Reserved 77.
    const std::vector<std::uint8_t> tr3 (bytes.begin() + tr3Props, bytes.begin() + tr3Props + 10);
    EXPECT_EQ (tr3, (std::vector<std::uint8_t> { 3, 1, 0xF4, 0xFF, 3, 40, 50, 1, 0, 77 }));
    // The channel of track index 2 sits at 7208 + 2. The volume 90 is found at 7212 + 9, index 9
    // being that track's channel.
    EXPECT_EQ (bytes[7208 + 2], 9);
    EXPECT_EQ (bytes[7212 + 9], 90);
    // Step 41 of track index 2 starts at (256 + 41) * 14 = 4158, and its Note[3] lies 3 bytes
    // further on.
    EXPECT_EQ (bytes[(2 * 128 + 41) * 14 + 3], 67);

    clearSequenceData();
    // The host is cleared again so the empty-sent check below covers only the load.
    host.clear();
    ASSERT_TRUE (loadSequenceData());

    EXPECT_EQ (usedSteps (2), 96);
    EXPECT_EQ (trackProps[2].StepTime, 3);
    EXPECT_EQ (trackProps[2].Tripret, 1);
    EXPECT_EQ (trackProps[2].SwingValue, -12);
    EXPECT_EQ (trackProps[2].Reserved, 77);
    EXPECT_EQ (trackChannel[2], 9);
    EXPECT_EQ (getVolume (2), 90);
    EXPECT_EQ (steps[2][41].Note[3], 67);
    const auto range = playRangeFromLoop (2);
    EXPECT_EQ (range.first, 40);
    EXPECT_EQ (range.last, 50);
    EXPECT_TRUE (host.sent.empty());
}

TEST_F (SequenceFileTest, OnlyTheExactSizeIsLoaded)
{
    editTrack3();
    const auto good = savedBytes();
    clearSequenceData();

    struct Case { std::size_t size; bool loads; };
    // The case that loads comes last: if it came first, its channel 9 would remain for the
    // rejected sizes, which must leave the cleared channel 2 untouched.
    for (const auto c : { Case { 7243, false }, Case { 7245, false }, Case { 0, false }, Case { 7244, true } })
    {
        SCOPED_TRACE (c.size);
        auto bytes = good;
        // resize truncates, or pads with zero bytes, to the size under test.
        bytes.resize (c.size, 0);
        folder.write (sequenceFileName, bytes);

        EXPECT_EQ (loadSequenceData(), c.loads);
        EXPECT_EQ (trackChannel[2], c.loads ? 9 : 2);
    }
}

TEST_F (SequenceFileTest, MissingFileIsNotLoaded)
{
    EXPECT_FALSE (loadSequenceData());
}

TEST_F (SequenceFileTest, SaveReplacesALongerFileAndLeavesNoTemporaryFile)
{
    // The old 9000-byte file must not keep its tail past the new bytes, which shows that the save
    // replaces the file instead of writing over it in place.
    folder.write (sequenceFileName, std::vector<std::uint8_t> (9000, 0xAA));
    EXPECT_EQ (savedBytes().size(), sequenceFileSize);
    EXPECT_EQ (folder.names(), bothFiles);
}

TEST_F (SequenceFileTest, FailedSaveKeepsThePreviousFile)
{
    editTrack3();
    const auto previous = savedBytes();

    // The temporary file cannot be created where a folder of its name stands.
    std::filesystem::create_directory (folder.path / (std::string (sequenceFileName) + ".part"));
    // Clearing the data makes any write that did reach the file show up as a difference from
    // `previous`.
    clearSequenceData();
    EXPECT_FALSE (saveSequenceData());
    EXPECT_EQ (folder.read (sequenceFileName), previous);
}

// Windows will not rename over a file that another program holds open; the
// save must still get through.
TEST_F (SequenceFileTest, SaveSucceedsWhileAnotherReaderHoldsTheFileOpen)
{
    const auto cleared = savedBytes();
    std::ifstream reader (folder.path / sequenceFileName, std::ios::binary);
    ASSERT_TRUE (reader.is_open());

    editTrack3();
    EXPECT_TRUE (saveSequenceData());
    reader.close();

    const auto saved = folder.read (sequenceFileName);
    EXPECT_NE (saved, cleared);
    EXPECT_EQ (saved.size(), sequenceFileSize);
    EXPECT_EQ (folder.names(), bothFiles);
}

// The host hands the folder over as UTF-8; on Windows a narrow-character
// path would reach another folder or none.
TEST_F (SequenceFileTest, FolderWithNonAsciiNameRoundTrips)
{
    // The folder name is built from UTF-8, and its u8string bytes are handed to the host as the
    // plain string the engine receives.
    const auto named = folder.path / std::filesystem::path (u8"S\u00e9quences \u266a \u00c4rger");
    std::filesystem::create_directory (named);
    const auto utf8 = named.u8string();
    host.folder.assign (utf8.begin(), utf8.end());

    editTrack3();
    ASSERT_TRUE (saveSequenceData());
    EXPECT_EQ (std::filesystem::file_size (named / sequenceFileName), sequenceFileSize);

    clearSequenceData();
    ASSERT_TRUE (loadSequenceData());
    EXPECT_EQ (trackChannel[2], 9);
    EXPECT_EQ (steps[2][41].Note[3], 67);
}

TEST_F (SequenceFileTest, SaveWritesThroughALinkAndKeepsIt)
{
    if (! canMakeLinks())
        GTEST_SKIP() << "no symbolic links here";
    // Velka.dat as a link into another folder ("synced"), directly or over a
    // second link, and a link whose file does not exist yet.
    struct Case
    {
        const char* name;
        bool targetExists;
        bool overSecondLink;
    };
    const Case cases[] {
        { "link to a file", true, false },
        { "link to a link to a file", true, true },
        { "link to a file not there yet", false, false },
    };
    for (const auto& c : cases)
    {
        TempFolder synced;
        const auto target = synced.path / "shared.dat";
        if (c.targetExists)
            synced.write ("shared.dat", std::vector<std::uint8_t> (100, 0xAA));
        const auto link = folder.path / sequenceFileName;
        // Each case starts without the previous case's link and hop; removing a path that does not
        // exist just returns false.
        std::filesystem::remove (link);
        std::filesystem::remove (folder.path / "hop");
        if (c.overSecondLink)
        {
            std::filesystem::create_symlink (target, folder.path / "hop");
            // A relative link target is resolved against the folder the link sits in, here
            // pointing to `hop` beside it.
            std::filesystem::create_symlink ("hop", link); // relative to its folder
        }
        else
        {
            std::filesystem::create_symlink (target, link);
        }

        editTrack3();
        ASSERT_TRUE (saveSequenceData()) << c.name;

        // The link itself must survive, so the new bytes went to the file it points to.
        EXPECT_TRUE (std::filesystem::is_symlink (link)) << c.name;
        const auto bytes = synced.read ("shared.dat");
        ASSERT_EQ (bytes.size(), sequenceFileSize) << c.name;
        EXPECT_EQ (bytes[7208 + 2], 9) << c.name;
        // Only shared.dat may remain beside the target, so the temporary file made there was
        // removed.
        EXPECT_EQ (synced.names(), std::vector<std::string> { "shared.dat" }) << c.name;
        clearSequenceData();
        EXPECT_TRUE (loadSequenceData()) << c.name;
        EXPECT_EQ (trackChannel[2], 9) << c.name;
    }
}

TEST_F (SequenceFileTest, LinkedFileThatCannotBeWrittenStaysAsItWas)
{
    if (! canMakeLinks())
        GTEST_SKIP() << "no symbolic links here";
    struct Case
    {
        const char* name;
        bool loop;
    };
    const Case cases[] {
        { "no temporary file beside the target", false },
        { "links in a loop", true },
    };
    for (const auto& c : cases)
    {
        TempFolder synced;
        const std::vector<std::uint8_t> previous (100, 0xAA);
        synced.write ("shared.dat", previous);
        const auto link = folder.path / sequenceFileName;
        std::filesystem::remove (link);
        std::filesystem::remove (folder.path / "hop");
        if (c.loop)
        {
            // Velka.dat points to hop, and hop points back to Velka.dat, so the link never reaches
            // a file.
            std::filesystem::create_symlink ("hop", link);
            std::filesystem::create_symlink (sequenceFileName, folder.path / "hop");
        }
        else
        {
            std::filesystem::create_symlink (synced.path / "shared.dat", link);
            // A folder with the temporary file's name, beside the linked target, blocks the write
            // there.
            std::filesystem::create_directory (synced.path / "shared.dat.part");
        }

        editTrack3();
        EXPECT_FALSE (saveSequenceData()) << c.name;

        EXPECT_TRUE (std::filesystem::is_symlink (link)) << c.name;
        // On failure, both the link and the target's old bytes must remain as they were.
        EXPECT_EQ (synced.read ("shared.dat"), previous) << c.name;
    }
}

// The settings folder removed while the program ran is made again.
TEST_F (SequenceFileTest, SaveIntoAFolderRemovedMeanwhileMakesItAgain)
{
    // Neither `gone` nor `Velka` exists, so the save has to create both levels.
    host.folder = (folder.path / "gone" / "Velka").string();
    editTrack3();
    ASSERT_TRUE (saveSequenceData());
    clearSequenceData();
    ASSERT_TRUE (loadSequenceData());
    EXPECT_EQ (steps[2][41].Note[3], 67);
}

// A field out of its range takes its default; every other byte stays.
TEST_F (SequenceFileTest, OutOfRangeFieldsAreRepairedAndValidDataKept)
{
    editTrack3();
    const auto good = savedBytes();

    struct Patch { std::size_t offset; std::uint8_t value; };
    struct Case
    {
        const char* name;
        std::vector<Patch> damage;
        std::vector<Patch> repaired;
    };
    // step41 is (2 * 128 + 41) * 14 = 4158; step1 is 14, step 1 of track 0, an odd step for the
    // lengthen case.
    const std::size_t step41 = (2 * 128 + 41) * 14;
    const std::size_t step1 = 14;
    // Worked repairs: a swing of 0x07D0, that is 2000, exceeds the time base of 48 and becomes 0.
    // Blocks 0 or 5 become 1, and the loop 40..50 no longer fits, so its start and end become 255.
    // A loop end of 120 lies past the 96 used steps, so it becomes 255 while the start 40 stays.
    const std::vector<Case> cases {
        { "note above 127", { { step41 + 0, 128 } }, { { step41 + 0, 255 } } },
        { "velocity above 127", { { step41 + 6, 200 } }, { { step41 + 6, 95 } } },
        { "magnification numerator 0", { { step41 + 7, 0 } }, { { step41 + 7, 1 } } },
        { "magnification denominator 7", { { step41 + 8, 7 } }, { { step41 + 8, 1 } } },
        { "swing response 2", { { step41 + 9, 2 } }, { { step41 + 9, 1 } } },
        { "lengthen on odd step", { { step1 + 10, 9 } }, { { step1 + 10, 0 } } },
        { "gate above 3", { { step41 + 11, 9 } }, { { step41 + 11, 3 } } },
        { "MuteTie above 2", { { step41 + 12, 3 } }, { { step41 + 12, 0 } } },
        { "Skip above 1", { { step41 + 13, 4 } }, { { step41 + 13, 0 } } },
        { "StepTime above 5", { { tr3Props + 0, 6 } }, { { tr3Props + 0, 2 } } },
        { "Tripret above 1", { { tr3Props + 1, 2 } }, { { tr3Props + 1, 0 } } },
        { "swing beyond the time base", { { tr3Props + 2, 0xD0 }, { tr3Props + 3, 0x07 } },
          { { tr3Props + 2, 0 }, { tr3Props + 3, 0 } } },
        { "Blocks 0 drops the loop it no longer holds", { { tr3Props + 4, 0 } },
          { { tr3Props + 4, 1 }, { tr3Props + 5, 255 }, { tr3Props + 6, 255 } } },
        { "Blocks 5", { { tr3Props + 4, 5 } }, { { tr3Props + 4, 1 }, { tr3Props + 5, 255 }, { tr3Props + 6, 255 } } },
        { "loop end beyond the used steps", { { tr3Props + 6, 120 } }, { { tr3Props + 6, 255 } } },
        { "LoopOn 2", { { tr3Props + 7, 2 } }, { { tr3Props + 7, 0 } } },
        { "Mute 3", { { tr3Props + 8, 3 } }, { { tr3Props + 8, 0 } } },
        { "channel above 15", { { 7208 + 1, 16 } }, { { 7208 + 1, 1 } } },
        { "volume above 127", { { 7212 + 4, 128 } }, { { 7212 + 4, 100 } } },
        { "program above 127", { { 7228 + 5, 255 } }, { { 7228 + 5, 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto damaged = good;
        for (const auto& p : c.damage)
            damaged[p.offset] = p.value;
        folder.write (sequenceFileName, damaged);

        clearSequenceData();
        ASSERT_TRUE (loadSequenceData());

        auto expected = good;
        for (const auto& p : c.repaired)
            expected[p.offset] = p.value;
        // The state is compared through a fresh save, so every byte of the repaired state is
        // checked against the good file with only the repaired bytes changed.
        EXPECT_EQ (savedBytes(), expected);
    }
}
// Probability and ratchet live in the companion file; Velka.dat keeps its
// size and its bytes whatever they are.
TEST_F (SequenceFileTest, ProbabilityAndRatchetComeBackFromTheCompanionWhileVelkaDatKeepsItsBytes)
{
    editTrack3();
    const auto plain = savedBytes();

    steps[2][41].Probability = 25;
    steps[2][41].Ratchet = 4;
    steps[0][0].Probability = 75;
    steps[3][127].Ratchet = 2;
    // Probability and ratchet changes must leave the sequence file byte for byte the same.
    EXPECT_EQ (savedBytes(), plain);
    EXPECT_EQ (folder.read (companionName()).size(), sequenceCompanionSize);

    clearSequenceData();
    // After clearing, the defaults are probability 100 and ratchet 1, which the load must then
    // replace.
    EXPECT_EQ (steps[2][41].Probability, 100);
    EXPECT_EQ (steps[2][41].Ratchet, 1);
    ASSERT_TRUE (loadSequenceData());
    EXPECT_EQ (steps[2][41].Probability, 25);
    EXPECT_EQ (steps[2][41].Ratchet, 4);
    EXPECT_EQ (steps[0][0].Probability, 75);
    EXPECT_EQ (steps[0][0].Ratchet, 1);
    EXPECT_EQ (steps[3][127].Ratchet, 2);
    EXPECT_EQ (steps[3][127].Probability, 100);
}

// A companion that is missing, damaged, of another version or written with
// another Velka.dat gives every step the defaults; Velka.dat still loads.
TEST_F (SequenceFileTest, CompanionThatDoesNotBelongGivesTheDefaults)
{
    editTrack3();
    steps[2][41].Probability = 50;
    steps[2][41].Ratchet = 3;
    const auto dat = savedBytes();
    const auto companion = folder.read (companionName());
    ASSERT_EQ (companion.size(), sequenceCompanionSize);

    // Offsets: magic 0-3, version 4, owner checksum 5-8, values from 9.
    const std::size_t step41Values = 9 + 2 * (2 * 128 + 41);
    struct Case
    {
        const char* name;
        std::function<void (std::vector<std::uint8_t>& companion, std::vector<std::uint8_t>& dat)> damage;
        bool keepsValues;
    };
    // The last case changes a velocity byte in the sequence file, so the companion no longer
    // belongs to the file beside it even though the companion itself is whole.
    const Case cases[] {
        { "whole", [] (auto&, auto&) {}, true },
        { "missing", [this] (auto& c, auto&) { c.clear(); }, false },
        { "one byte short", [] (auto& c, auto&) { c.pop_back(); }, false },
        { "one byte more", [] (auto& c, auto&) { c.push_back (0); }, false },
        { "a value changed", [step41Values] (auto& c, auto&) { c[step41Values] = 75; }, false },
        { "an unknown version", [] (auto& c, auto&) { c[4] = 3; }, false },
        { "another magic", [] (auto& c, auto&) { c[0] = 'X'; }, false },
        { "Velka.dat written without it", [] (auto&, auto& d) { d[(2 * 128 + 41) * 14 + 6] = 127; }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto damagedCompanion = companion;
        auto changedDat = dat;
        c.damage (damagedCompanion, changedDat);
        folder.write (sequenceFileName, changedDat);
        // The companion is always removed and is written back only when the case left bytes in it,
        // so the "missing" case really has no companion.
        std::filesystem::remove (folder.path / companionName());
        if (! damagedCompanion.empty())
            folder.write (companionName(), damagedCompanion);

        clearSequenceData();
        ASSERT_TRUE (loadSequenceData());
        // The sequence file's own data loads whatever happened to the companion.
        EXPECT_EQ (steps[2][41].Note[3], 67);
        EXPECT_EQ (steps[2][41].Probability, c.keepsValues ? 50 : 100);
        EXPECT_EQ (steps[2][41].Ratchet, c.keepsValues ? 3 : 1);
    }
}

// Inside a whole companion, a value that is not one of the levels takes its
// default and the others stay.
TEST_F (SequenceFileTest, CompanionValueOutOfRangeTakesItsDefault)
{
    steps[1][5].Probability = 25;
    steps[1][5].Ratchet = 4;
    steps[1][6].Probability = 50;
    steps[1][6].Ratchet = 2;
    savedBytes();
    auto companion = folder.read (companionName());
    // step5 = 9 + 2 * (128 + 5) = 275, so step 6's probability is at 277 and its ratchet at step5
    // + 3 = 278.
    const std::size_t step5 = 9 + 2 * (128 + 5);
    companion[step5] = 30;      // not a probability level
    companion[step5 + 3] = 5;   // step 6: five strikes
    // Recomputing the trailing FNV-1a checksum over all but the last four bytes, stored
    // little-endian, keeps the companion whole. Only the per-value range check then rejects the
    // values.
    const std::uint32_t sum = fnv1a (companion.data(), companion.size() - 4);
    for (std::size_t i = 0; i < 4; ++i)
        companion[companion.size() - 4 + i] = static_cast<std::uint8_t> (sum >> (8 * i));
    folder.write (companionName(), companion);

    clearSequenceData();
    ASSERT_TRUE (loadSequenceData());
    // Probability 30 is not a level and falls back to 100, while the ratchet 4 of the same step
    // stays. On step 6 the ratchet of 5 falls back to 1 and its probability 50 stays.
    EXPECT_EQ (steps[1][5].Probability, 100);
    EXPECT_EQ (steps[1][5].Ratchet, 4);
    EXPECT_EQ (steps[1][6].Probability, 50);
    EXPECT_EQ (steps[1][6].Ratchet, 1);
}
} // namespace
