/*
 * Checks the song file format: encodeSong turns a Song into bytes, and decodeSong reads them back
 * into a Song while reporting a SongReadStatus. captureSong copies the live tables into a Song,
 * and buildSong first fills those tables with values other than their defaults, so each part of
 * the format can be seen to survive. The last test instead checks the Velka.dat companion, which
 * carries the snapshots through saveSequenceData and loadCompanionSnapshots.
 */
#include "ControllerStateFixture.h"
#include "TempFolder.h"

#include "engine/OutputRouting.h"
#include "files/SequenceCompanion.h"
#include "files/SequenceFile.h"
#include "files/Song.h"

#include <memory>
#include <string>

namespace
{
class SongFileTest : public ControllerStateFixture
{
protected:
    // Points the recorder at the temporary folder, so the saves in these tests write there, and
    // starts each test with an empty snapshot store.
    void SetUp() override
    {
        ControllerStateFixture::SetUp();
        recorder.folder = folder.text();
        clearSnapshotStore();
    }

    // A song that uses every part of the format.
    static void buildSong()
    {
        setNotes (2, 41, { 60, 67 });
        // Step [2][41] carries two notes, a probability and a ratchet, so the per-step fields are
        // all encoded.
        steps[2][41].Probability = 25;
        steps[2][41].Ratchet = 4;
        setBlocks (2, 3);
        trackProps[2].LoopStart = 40;
        trackProps[2].LoopEnd = 50;
        trackProps[2].LoopOn = 1;
        setSwingValue (2, -12);
        // The program change is read back at program[9], the index of track 2's channel, not at
        // program[2].
        setChannel (2, 9);
        setVolume (2, 90);
        setProgramChange (2, 17);
        // Two snapshots are recorded for track 1, and one note and a ratchet are set inside them.
        snapshotStoreCount[1] = 2;
        snapshotStore[1][1][7].Note[0] = 72;
        snapshotStore[1][1][7].Ratchet = 3;
        bpm = 97;
        // A user-buffer scale keeps scaleBeforeBuffer and scaleBuffer as well, where only indices
        // 0 and 6 are set.
        scale = userScaleBufferType;
        scaleBeforeBuffer = 3;
        root = 5;
        scaleBuffer[0] = 1;
        scaleBuffer[6] = 1;
        routing[3] = destinationMidiOut;
    }

    // Captures the tables into a fresh heap Song and returns its encoding.
    static std::string encodedNow()
    {
        auto song = std::make_unique<Song>();
        captureSong (*song);
        return encodeSong (*song);
    }

    TempFolder folder;
};

TEST_F (SongFileTest, ReadsBackByteForByteWithEveryPartOfTheSong)
{
    buildSong();
    const auto bytes = encodedNow();

    auto song = std::make_unique<Song>();
    // Decoding and then encoding again must give the very same bytes. The field checks below then
    // show that decoding really filled each part, rather than leaving a default that happens to
    // encode identically.
    ASSERT_EQ (decodeSong (bytes, *song).status, SongReadStatus::ok);
    EXPECT_EQ (encodeSong (*song), bytes);

    EXPECT_EQ (song->sequence.steps[2][41].Note[1], 67);
    EXPECT_EQ (song->sequence.steps[2][41].Probability, 25);
    EXPECT_EQ (song->sequence.steps[2][41].Ratchet, 4);
    EXPECT_EQ (song->sequence.props[2].LoopStart, 40);
    EXPECT_EQ (song->sequence.props[2].SwingValue, -12);
    EXPECT_EQ (song->sequence.channel[2], 9);
    EXPECT_EQ (song->sequence.program[9], 17);
    EXPECT_EQ (song->snapshotCount[1], 2);
    EXPECT_EQ (song->snapshots[1][1][7].Note[0], 72);
    EXPECT_EQ (song->snapshots[1][1][7].Ratchet, 3);
    EXPECT_EQ (song->bpm, 97);
    EXPECT_EQ (song->scale, userScaleBufferType);
    EXPECT_EQ (song->scaleBeforeBuffer, 3);
    EXPECT_EQ (song->root, 5);
    EXPECT_EQ (song->scaleBuffer[6], 1);
    // An index left unset in buildSong must read back as 0.
    EXPECT_EQ (song->scaleBuffer[7], 0);
    EXPECT_EQ (song->routing[3], destinationMidiOut);
}

// A file that is not whole, or from a newer Velka, is refused before any
// of it reaches the song; the message names the file and, for a newer one,
// its version.
TEST_F (SongFileTest, RefusesNewerAndDamagedFilesLeavingTheSongAsItWas)
{
    buildSong();
    const auto good = encodedNow();
    // The cases treat byte 8 of an encoding as the format version.
    const std::size_t versionAt = 8;

    struct Case
    {
        const char* name;
        std::function<void (std::string&)> damage;
        SongReadStatus status;
        const char* messagePart;
    };
    // Version 0 counts as damage, not a newer version. A newer version is reported even when extra
    // bytes follow, so the version is judged before the length. An empty buffer or a changed first
    // byte reads as not a song at all. Flipping one bit inside the body, or in the size field at
    // byte 12, is caught as damage.
    const Case cases[] {
        { "newer version", [] (auto& b) { b[versionAt] = 2; }, SongReadStatus::newerVersion, "song format version 2" },
        { "newer version, also longer", [] (auto& b) { b[versionAt] = 7; b += "more"; }, SongReadStatus::newerVersion, "version 7" },
        { "version 0", [] (auto& b) { b[versionAt] = 0; }, SongReadStatus::damaged, "damaged" },
        { "one byte short", [] (auto& b) { b.pop_back(); }, SongReadStatus::damaged, "damaged" },
        { "one byte more", [] (auto& b) { b.push_back (0); }, SongReadStatus::damaged, "damaged" },
        { "cut in half", [] (auto& b) { b.resize (b.size() / 2); }, SongReadStatus::damaged, "damaged" },
        { "a note changed", [] (auto& b) { b[20 + (2 * 128 + 41) * 14] ^= 1; }, SongReadStatus::damaged, "damaged" },
        { "body size changed", [] (auto& b) { b[12] ^= 1; }, SongReadStatus::damaged, "damaged" },
        { "empty", [] (auto& b) { b.clear(); }, SongReadStatus::notASong, "not a Velka song" },
        { "another file", [] (auto& b) { b[0] = 'M'; }, SongReadStatus::notASong, "not a Velka song" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto bytes = good;
        c.damage (bytes);
        auto song = std::make_unique<Song>();
        captureSong (*song);
        // A marker value: any decode that wrote into the song before failing would change it.
        song->bpm = 33;
        const auto read = decodeSong (bytes, *song);
        EXPECT_EQ (read.status, c.status);
        EXPECT_EQ (song->bpm, 33);
        // The message must name the file it was given, as well as the case's status text.
        const auto message = songReadMessage ("Verse.velka", read);
        EXPECT_NE (message.find ("Verse.velka"), std::string::npos) << message;
        EXPECT_NE (message.find (c.messagePart), std::string::npos) << message;
    }
}

// Values out of range in a whole file (written by hand or by a faulty
// program) take their defaults; the rest is kept.
TEST_F (SongFileTest, ValuesOutOfRangeTakeTheirDefaults)
{
    // Each field is put out of range in the Song itself, and the encoding keeps it. On reading,
    // bpm 0 becomes defaultBpm, scale 40 becomes 1, root 12 becomes 0, routing 9 becomes
    // destinationNone, a snapshot count of 9 becomes 0, a snapshot probability of 30 becomes 100
    // and a ratchet of 9 becomes 1. The valid values beside them are kept.
    buildSong();
    auto song = std::make_unique<Song>();
    captureSong (*song);
    song->bpm = 0;
    song->scale = 40;
    song->root = 12;
    song->routing[0] = 9;
    song->snapshotCount[2] = 9;
    song->snapshots[1][1][7].Probability = 30;
    song->sequence.steps[2][41].Ratchet = 9;

    auto read = std::make_unique<Song>();
    ASSERT_EQ (decodeSong (encodeSong (*song), *read).status, SongReadStatus::ok);
    EXPECT_EQ (read->bpm, defaultBpm);
    EXPECT_EQ (read->scale, 1);
    EXPECT_EQ (read->root, 0);
    EXPECT_EQ (read->routing[0], destinationNone);
    EXPECT_EQ (read->routing[3], destinationMidiOut);
    EXPECT_EQ (read->snapshotCount[2], 0);
    EXPECT_EQ (read->snapshotCount[1], 2);
    EXPECT_EQ (read->snapshots[1][1][7].Probability, 100);
    EXPECT_EQ (read->snapshots[1][1][7].Note[0], 72);
    EXPECT_EQ (read->sequence.steps[2][41].Ratchet, 1);
    EXPECT_EQ (read->sequence.steps[2][41].Probability, 25);
}

// The snapshots are kept beside Velka.dat, in its companion, so that they
// outlive an exit; a companion of the previous version (without snapshots)
// still gives its probabilities and leaves the snapshots alone.
TEST_F (SongFileTest, SnapshotsOutliveAnExitInTheCompanion)
{
    buildSong();
    ASSERT_TRUE (saveSequenceData());
    // The companion must be written at the full current size.
    EXPECT_EQ (folder.read (sequenceCompanionName()).size(), sequenceCompanionSize);

    clearSnapshotStore();
    clearSequenceData();
    ASSERT_TRUE (loadSequenceData());
    ASSERT_TRUE (loadCompanionSnapshots());
    EXPECT_EQ (snapshotStoreCount[1], 2);
    EXPECT_EQ (snapshotStore[1][1][7].Note[0], 72);
    EXPECT_EQ (snapshotStore[1][1][7].Ratchet, 3);

    // The same values in a version 1 companion: magic, version, owner,
    // values, checksum.
    const auto companion = folder.read (sequenceCompanionName());
    // Builds a version 1 companion from the bytes of the current one: it keeps the first
    // sequenceCompanionSizeV1 - 4 bytes and sets byte 4, the version, to 1.
    std::vector<std::uint8_t> old (companion.begin(), companion.begin() + static_cast<long> (sequenceCompanionSizeV1 - 4));
    old[4] = 1;
    // Appends the FNV-1a sum of those bytes, least significant byte first, as the four-byte
    // checksum.
    const auto sum = fnv1a (old.data(), old.size());
    for (int i = 0; i < 4; ++i)
        old.push_back (static_cast<std::uint8_t> (sum >> (8 * i)));
    folder.write (sequenceCompanionName(), old);

    clearSnapshotStore();
    clearSequenceData();
    ASSERT_TRUE (loadSequenceData());
    EXPECT_EQ (steps[2][41].Probability, 25);
    // The old companion still restores step probabilities, yet reports no snapshots and leaves the
    // store empty.
    EXPECT_FALSE (loadCompanionSnapshots());
    EXPECT_EQ (snapshotStoreCount[1], 0);

    // A Velka.dat changed without its companion: the snapshots stay unknown.
    ASSERT_TRUE (saveSequenceData());
    auto dat = folder.read (sequenceFileName);
    // Changing the sequence file's first byte after saving leaves the companion describing other
    // contents, so the snapshots are not loaded.
    dat[0] = 60;
    folder.write (sequenceFileName, dat);
    EXPECT_FALSE (loadCompanionSnapshots());
}
} // namespace
