#include "ControllerStateFixture.h"
#include "TempFolder.h"

#include "controller/input/FunctionPads.h"
#include "controller/profiles/ControllerProfiles.h"
#include "controller/leds/LedFeedback.h"
#include "engine/OutputRouting.h"
#include "engine/SongSwitch.h"
#include "files/Song.h"
#include "files/SongLibrary.h"
#include "files/SongSession.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if ! defined(_WIN32)
 #include <sys/stat.h>
#endif

namespace
{
class SongSessionTest : public ControllerStateFixture
{
protected:
    void SetUp() override
    {
        ControllerStateFixture::SetUp();
        recorder.folder = folder.text();
        clearSnapshotStore();
        songFolder.clear();
        currentSong.clear();
        beginSongSession (false);
    }

    void TearDown() override
    {
        currentSong.clear();
        ControllerStateFixture::TearDown();
    }

    static std::string file (const std::string& name)
    {
        std::string bytes;
        readWholeFile (songFilePath (name), bytes);
        return bytes;
    }

    // The autosave, looked at every half second from `from` for `seconds`.
    static void autosaveFor (double& clock, double seconds)
    {
        for (const double end = clock + seconds; clock < end; clock += 0.5)
            songAutosavePass (clock);
    }

    // Two songs: "Intro" (a note on Tr1 step 0, 100 BPM, routed to MIDI) and
    // "Verse" (another note, 140 BPM, minor on D, a snapshot on Tr2).
    void makeTwoSongs()
    {
        setNotes (0, 0, { 60 });
        bpm = 100;
        routing[0] = destinationMidiOut;
        ASSERT_TRUE (saveSongAs ("Intro", false).done());

        ASSERT_TRUE (newSong ("Verse", false).done());
        setNotes (0, 0, { 64 });
        bpm = 140;
        scale = 2;
        root = 2;
        snapshotStoreCount[1] = 1;
        snapshotStore[1][0][3].Note[0] = 50;
        ASSERT_TRUE (saveCurrentSong());
    }

    TempFolder folder;
};

TEST_F (SongSessionTest, OpeningWhileStoppedSavesTheOldSongAndBringsEveryPartOfTheNewOne)
{
    makeTwoSongs();
    ASSERT_TRUE (openSong ("Intro").done());
    EXPECT_EQ (currentSong, "Intro");
    EXPECT_EQ (steps[0][0].Note[0], 60);
    EXPECT_EQ (bpm, 100);
    EXPECT_EQ (scale, 1);
    EXPECT_EQ (snapshotStoreCount[1], 0);
    EXPECT_EQ (routing[0], destinationMidiOut);

    setNotes (0, 5, { 62 }); // an edit of Intro, not yet autosaved
    recorder.clear();
    ASSERT_TRUE (openSong ("Verse").done());
    EXPECT_EQ (steps[0][0].Note[0], 64);
    EXPECT_EQ (steps[0][5].Note[0], none);
    EXPECT_EQ (bpm, 140);
    EXPECT_EQ (scale, 2);
    EXPECT_EQ (root, 2);
    EXPECT_EQ (snapshotStoreCount[1], 1);
    EXPECT_EQ (snapshotStore[1][0][3].Note[0], 50);
    // Each track's channel gets the new song's volume and program.
    int volumeMessages = 0;
    for (const auto& sent : recorder.sent)
        if (sent.bytes.size() == 3 && (sent.bytes[0] & 0xF0) == 0xB0 && sent.bytes[1] == 7)
            ++volumeMessages;
    EXPECT_GE (volumeMessages, 1);

    ASSERT_TRUE (openSong ("Intro").done());
    EXPECT_EQ (steps[0][5].Note[0], 62) << "the edit was saved with Intro at the switch";

    // Opening the song that is open (by name, or its file from a file
    // manager) keeps its work, which its file does not hold yet.
    setNotes (0, 6, { 63 });
    ASSERT_TRUE (openSong ("Intro").done());
    ASSERT_TRUE (openSongFile (songFilePath ("Intro").string()).done());
    EXPECT_EQ (steps[0][6].Note[0], 63);
}

// A song file that cannot be read changes nothing: not the model, not the
// current song, not the file.
TEST_F (SongSessionTest, ADamagedOrMissingSongIsRefusedAndNothingIsLost)
{
    makeTwoSongs();
    auto damaged = file ("Intro");
    damaged[100] ^= 0x5A;
    {
        std::ofstream out (songFilePath ("Intro"), std::ios::binary | std::ios::trunc);
        out << damaged;
    }
    setNotes (0, 9, { 70 });

    for (const auto* name : { "Intro", "Outro", "../Verse", "CON" })
    {
        SCOPED_TRACE (name);
        const auto outcome = openSong (name);
        EXPECT_FALSE (outcome.done());
        EXPECT_FALSE (outcome.message.empty());
        EXPECT_EQ (currentSong, "Verse");
        EXPECT_EQ (steps[0][9].Note[0], 70);
        EXPECT_EQ (bpm, 140);
    }
    EXPECT_EQ (file ("Intro"), damaged);
}

// While playing, an open waits for the switch point (the next bar, 192
// ticks here): until then the song that plays stays as it is, with its
// edits; after it, the message thread's side writes the old song as it
// played and takes up the new one's snapshots.
TEST_F (SongSessionTest, WhilePlayingAnOpenSwitchesAtTheBarLine)
{
    makeTwoSongs();
    startPlayback ({});
    tick();
    ASSERT_TRUE (openSong ("Intro").done());
    EXPECT_EQ (currentSong, "Verse");
    EXPECT_EQ (queuedSongName(), "Intro");
    EXPECT_EQ (songStatusText(), "Song: Verse, switching to Intro at the next bar");
    setNotes (0, 6, { 66 }); // an edit of Verse before the switch

    for (int i = 1; i < 192; ++i)
        tick();
    collectSongSwitch();
    EXPECT_EQ (currentSong, "Verse") << "one tick before the bar line";
    EXPECT_EQ (steps[0][0].Note[0], 64);

    tick();
    collectSongSwitch();
    EXPECT_EQ (currentSong, "Intro");
    EXPECT_EQ (queuedSongName(), "");
    EXPECT_EQ (steps[0][0].Note[0], 60);
    EXPECT_EQ (bpm, 100);
    EXPECT_EQ (snapshotStoreCount[1], 0);
    EXPECT_EQ (routing[0], destinationMidiOut);

    auto verse = std::make_unique<Song>();
    ASSERT_EQ (decodeSong (file ("Verse"), *verse).status, SongReadStatus::ok);
    EXPECT_EQ (verse->sequence.steps[0][6].Note[0], 66) << "the edit was written with Verse at the switch";
    EXPECT_EQ (verse->bpm, 140);
    EXPECT_EQ (verse->scale, 2);
    EXPECT_EQ (verse->snapshotCount[1], 1);
    EXPECT_EQ (verse->snapshots[1][0][3].Note[0], 50);
    stopPlayback();
}

// The recovery copies name the song the work is of. Between the tick's
// switch and the message thread taking it up the tables are already the
// new song's while the name is still the old one's: the work then belongs
// to no song they could name.
TEST_F (SongSessionTest, TheWorkBelongsToNoSongWhileASwitchIsNotTakenUp)
{
    makeTwoSongs();
    const auto pathOf = [] (const std::string& name)
    {
        const auto text = songFilePath (name).u8string();
        return std::string (text.begin(), text.end());
    };
    EXPECT_EQ (songOfWork(), pathOf ("Verse"));
    startPlayback ({});
    tick();
    ASSERT_TRUE (openSong ("Intro").done());
    EXPECT_EQ (songOfWork(), pathOf ("Verse")) << "queued, not yet switched";
    for (int i = 1; i < 193; ++i)
        tick();
    EXPECT_EQ (songOfWork(), "");
    collectSongSwitch();
    EXPECT_EQ (songOfWork(), pathOf ("Intro"));
    stopPlayback();
    currentSong.clear();
    EXPECT_EQ (songOfWork(), "");
}

// Walking the set list counts from the song queued to play next, and back
// to the song that plays cancels; a switch still queued at a stop happens
// at once.
TEST_F (SongSessionTest, QueuedSwitchesWalkTheSetListCancelAndHappenAtAStop)
{
    makeTwoSongs();
    ASSERT_TRUE (writeSetlist ({ "Intro", "Verse" }));
    startPlayback ({});
    tick();
    ASSERT_TRUE (stepSetlist (-1).done());
    EXPECT_EQ (queuedSongName(), "Intro");
    EXPECT_FALSE (stepSetlist (-1).done()) << "Intro is the first song";
    ASSERT_TRUE (stepSetlist (1).done());
    EXPECT_EQ (queuedSongName(), "") << "back to Verse, which plays";
    for (int i = 0; i < 400; ++i)
        tick();
    collectSongSwitch();
    EXPECT_EQ (currentSong, "Verse");

    ASSERT_TRUE (selectSetlistEntry (0).done());
    EXPECT_FALSE (selectSetlistEntry (2).done()) << "no third entry";
    EXPECT_EQ (queuedSongName(), "Intro");
    stopPlayback();
    collectSongSwitch();
    EXPECT_EQ (currentSong, "Intro");
    EXPECT_EQ (steps[0][0].Note[0], 60);
}

// "Next Song" on a function pad queues the switch, and the pad blinks (its
// alternative colour lit, the base dark) until the tick made it.
TEST_F (SongSessionTest, NextSongPadBlinksUntilTheSwitch)
{
    makeTwoSongs();
    ASSERT_TRUE (writeSetlist ({ "Verse", "Intro" }));
    funcPadAction[1] = actionNextSong;
    startPlayback ({});
    tick();
    functionPadEvent (firstFuncPad + 1, Press);
    functionPadEvent (firstFuncPad + 1, Release);
    EXPECT_EQ (queuedSongName(), "Intro");
    EXPECT_EQ (altFrame[MainMode][firstFuncPad + 1], Green);
    EXPECT_EQ (modeFrame[MainMode][firstFuncPad + 1], Off);
    EXPECT_EQ (altFrame[MainMode][firstFuncPad], Off);

    for (int i = 1; i < 193; ++i)
        tick();
    collectSongSwitch();
    EXPECT_EQ (currentSong, "Intro");
    EXPECT_EQ (altFrame[MainMode][firstFuncPad + 1], Off) << "the blink ends with the switch";
    stopPlayback();
    funcPadAction[1] = actionNone;
}

// The autosave writes a change once it held still for a look, or two
// seconds after it was seen while it goes on changing; the first write of
// the run keeps the file as it was in NAME.velka.bak, and Revert brings
// that back.
TEST_F (SongSessionTest, AutosaveKeepsTheFirstVersionOfTheRunForRevert)
{
    makeTwoSongs();
    ASSERT_TRUE (openSong ("Intro").done());
    beginSongSession (true); // a new run on the same song
    const auto asItWas = file ("Intro");
    double clock = 100.0;

    autosaveFor (clock, 3.0);
    EXPECT_EQ (file ("Intro"), asItWas) << "nothing changed, nothing written";

    setNotes (0, 1, { 61 });
    songAutosavePass (clock);
    EXPECT_EQ (file ("Intro"), asItWas) << "a change is not written at first sight";
    clock += 0.5;
    songAutosavePass (clock);
    ASSERT_NE (file ("Intro"), asItWas);
    std::string bak;
    ASSERT_TRUE (readWholeFile (songFilePath ("Intro").string() + ".bak", bak));
    EXPECT_EQ (bak, asItWas);

    // Edits that go on at every look are written two seconds after the first.
    const auto afterFirst = file ("Intro");
    int writes = 0;
    for (int n = 0; n < 6; ++n)
    {
        clock += 0.5;
        setNotes (0, 2, { 50 + n });
        const auto before = file ("Intro");
        songAutosavePass (clock);
        writes += file ("Intro") != before ? 1 : 0;
    }
    EXPECT_EQ (writes, 1);
    ASSERT_TRUE (readWholeFile (songFilePath ("Intro").string() + ".bak", bak));
    EXPECT_EQ (bak, asItWas) << "only the first write of the run keeps a backup";
    EXPECT_NE (afterFirst, asItWas);

    ASSERT_TRUE (revertSong().done());
    EXPECT_EQ (file ("Intro"), asItWas);
    EXPECT_EQ (steps[0][1].Note[0], none);
    EXPECT_EQ (steps[0][0].Note[0], 60);
}

TEST_F (SongSessionTest, AnExistingNameIsOnlyReplacedAfterAsking)
{
    makeTwoSongs();
    const auto intro = file ("Intro");

    for (const auto& outcome : { saveSongAs ("Intro", false), newSong ("Intro", false), renameSong ("Verse", "Intro", false) })
    {
        EXPECT_EQ (outcome.kind, SongOutcome::Kind::exists);
        EXPECT_NE (outcome.message.find ("Intro.velka"), std::string::npos);
        EXPECT_EQ (file ("Intro"), intro);
        EXPECT_EQ (currentSong, "Verse");
    }

    ASSERT_TRUE (saveSongAs ("Intro", true).done());
    EXPECT_EQ (currentSong, "Intro");
    EXPECT_EQ (file ("Intro"), file ("Verse"));
}

TEST_F (SongSessionTest, NamesThatCannotBeFileNamesEverywhereAreRefused)
{
    struct Case
    {
        const char* name;
        bool accepted;
    };
    const Case cases[] {
        { "Intro", true }, { "Verse 2", true }, { "Été", true }, { "COM10", true }, { "Console", true }, { "a.b", true },
        { "", false }, { "   ", false }, { "a/b", false }, { "a\\b", false }, { "..", false }, { "x.", false },
        { "x ", false }, { " x", false }, { "a:b", false }, { "a?", false }, { "a*", false }, { "a\"b", false },
        { "a<b", false }, { "a|b", false }, { "tab\there", false },
        { "CON", false }, { "con", false }, { "Con.txt", false }, { "PRN", false }, { "AUX", false }, { "NUL", false },
        { "COM1", false }, { "lpt9", false }, { "COM0", false }, { "LPT\xC2\xB2", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (songNameProblem (c.name).empty(), c.accepted);
        EXPECT_EQ (saveSongAs (c.name, true).done(), c.accepted);
    }
    EXPECT_EQ (songsInFolder(), (std::vector<std::string> { "COM10", "Console", "Intro", "Verse 2", "a.b", "Été" }));
}

// The set list as a musician may write it by hand: blank lines, blanks,
// Windows line ends and the byte order mark Notepad writes.
TEST_F (SongSessionTest, NextAndPreviousWalkTheSetList)
{
    makeTwoSongs();
    ASSERT_TRUE (saveSongAs ("Outro", false).done());
    {
        std::ofstream out (songFolderPath() / setlistFileName, std::ios::binary);
        out << "\xEF\xBB\xBFIntro\r\n\r\n  Verse  \r\nOutro\r\n";
    }
    EXPECT_EQ (readSetlist(), (std::vector<std::string> { "Intro", "Verse", "Outro" }));

    EXPECT_FALSE (stepSetlist (+1).done()) << "Outro is the last";
    ASSERT_TRUE (stepSetlist (-1).done());
    EXPECT_EQ (currentSong, "Verse");
    ASSERT_TRUE (stepSetlist (-1).done());
    EXPECT_EQ (currentSong, "Intro");
    EXPECT_FALSE (stepSetlist (-1).done());
    EXPECT_EQ (currentSong, "Intro");

    ASSERT_TRUE (renameSong ("Verse", "Chorus", false).done());
    EXPECT_EQ (readSetlist(), (std::vector<std::string> { "Intro", "Chorus", "Outro" }));
    ASSERT_TRUE (stepSetlist (+1).done());
    EXPECT_EQ (currentSong, "Chorus");
    EXPECT_EQ (bpm, 140);

    ASSERT_TRUE (deleteSong ("Chorus").done());
    EXPECT_EQ (currentSong, "");
    EXPECT_FALSE (songExists ("Chorus"));
    EXPECT_EQ (readSetlist(), (std::vector<std::string> { "Intro", "Outro" }));
    ASSERT_TRUE (stepSetlist (+1).done()) << "from no song, next is the first";
    EXPECT_EQ (currentSong, "Intro");
}

// At start-up a resumed Velka.dat is the song's working state (the
// autosave then brings its file up to date); without resuming the file is
// opened; a file that cannot be read is left alone and the run goes on
// without a song.
TEST_F (SongSessionTest, StartUpTakesTheResumedWorkOrOpensTheFile)
{
    makeTwoSongs();
    const auto verse = file ("Verse");

    setNotes (0, 7, { 77 }); // the resumed work holds an edit the file lacks
    ASSERT_TRUE (beginSongSession (true).done());
    EXPECT_EQ (steps[0][7].Note[0], 77);
    double clock = 10.0;
    autosaveFor (clock, 1.5);
    EXPECT_NE (file ("Verse"), verse);

    clearSequenceData();
    ASSERT_TRUE (beginSongSession (false).done());
    EXPECT_EQ (steps[0][7].Note[0], 77);
    EXPECT_EQ (steps[0][0].Note[0], 64);

    auto newer = file ("Verse");
    newer[8] = 9;
    {
        std::ofstream out (songFilePath ("Verse"), std::ios::binary | std::ios::trunc);
        out << newer;
    }
    for (bool resumed : { true, false })
    {
        currentSong = "Verse";
        const auto outcome = beginSongSession (resumed);
        EXPECT_FALSE (outcome.done());
        EXPECT_NE (outcome.message.find ("version 9"), std::string::npos) << outcome.message;
        EXPECT_EQ (currentSong, "");
        autosaveFor (clock, 3.0);
        EXPECT_EQ (file ("Verse"), newer);
    }
}
// The first write of a run keeps the file as NAME.velka.bak only when it
// is a song that can be read; one that is not stays as NAME.velka.unreadable
// and the backup there is kept: no backup is ever lost.
TEST_F (SongSessionTest, AFileThatIsNotASongNeverReplacesTheBackup)
{
    makeTwoSongs();
    const auto bak = songFilePath ("Intro").string() + ".bak";
    const auto unreadable = songFilePath ("Intro").string() + ".unreadable";
    const std::string olderIntro = file ("Intro");
    struct Case
    {
        const char* what;
        std::function<void()> spoil;
        bool keptAsFile;
    };
    const Case cases[] {
        { "damaged bytes", [] { std::ofstream (songFilePath ("Intro"), std::ios::binary | std::ios::trunc) << "not a song"; }, true },
#if ! defined(_WIN32)
        { "a pipe", [] { std::filesystem::remove (songFilePath ("Intro")); ASSERT_EQ (mkfifo (songFilePath ("Intro").c_str(), 0600), 0); }, false },
#endif
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::filesystem::remove (unreadable);
        { std::ofstream (bak, std::ios::binary | std::ios::trunc) << olderIntro; }
        c.spoil();
        beginSongSession (true); // a new run

        ASSERT_TRUE (saveSongAs ("Intro", true).done());
        std::string kept;
        ASSERT_TRUE (readWholeFile (bak, kept));
        EXPECT_TRUE (kept == olderIntro) << "the backup was replaced";
        EXPECT_EQ (std::filesystem::is_regular_file (unreadable), c.keptAsFile);
        EXPECT_TRUE (std::filesystem::exists (std::filesystem::symlink_status (unreadable)));
        EXPECT_TRUE (file ("Intro") == file ("Verse")) << "the song was not written";
        ASSERT_TRUE (openSong ("Verse").done());
    }
}

// A song that played until a switch into another folder and could not be
// written then is written later into its own folder, never into the new
// one; the run's end tries once more and gives the files it could not write.
TEST_F (SongSessionTest, ASongNotWrittenAtASwitchGoesToItsOwnFolder)
{
    makeTwoSongs();
    TempFolder elsewhere;
    const auto versePath = songFilePath ("Verse");
    const auto outroPath = elsewhere.path / "Outro.velka";
    { std::ofstream (outroPath, std::ios::binary) << file ("Intro"); }

    // While playing, with the song's file blocked, a switch to `to`.
    auto switchBlocked = [this] (const std::filesystem::path& blocked, const std::filesystem::path& to)
    {
        std::filesystem::create_directories (blocked.string() + ".part");
        startPlayback ({});
        tick();
        setNotes (0, 6, { 66 }); // an edit, not yet written
        ASSERT_TRUE (openSongFile (to.string()).done());
        for (int i = 1; i < 193; ++i)
            tick();
        collectSongSwitch();
        stopPlayback();
        EXPECT_EQ (currentSong, to.stem().string());
        EXPECT_EQ (songStatusText(), "Song: " + currentSong + " (not saved)");
        std::filesystem::remove (blocked.string() + ".part");
    };

    switchBlocked (versePath, outroPath);
    double clock = 50.0;
    autosaveFor (clock, 1.0);
    EXPECT_EQ (songStatusText(), "Song: Outro");
    EXPECT_FALSE (std::filesystem::exists (elsewhere.path / "Verse.velka"));
    std::string bytes;
    ASSERT_TRUE (readWholeFile (versePath, bytes));
    auto verse = std::make_unique<Song>();
    ASSERT_EQ (decodeSong (bytes, *verse).status, SongReadStatus::ok);
    EXPECT_EQ (verse->sequence.steps[0][6].Note[0], 66);

    switchBlocked (outroPath, versePath);
    std::filesystem::create_directories (outroPath.string() + ".part");
    EXPECT_EQ (endUnwrittenSongs(), std::vector<std::string> { outroPath.string() });
    EXPECT_EQ (songStatusText(), "Song: Verse");
    std::filesystem::remove (outroPath.string() + ".part");
    autosaveFor (clock, 1.0);
    ASSERT_TRUE (readWholeFile (outroPath, bytes));
    EXPECT_TRUE (bytes == file ("Intro")) << "forgotten at the end of the run";
}

// A switch queued to a song whose file goes away before the bar line: a
// rename takes the switch along; a delete, another song in its place or
// another song folder cancels it; and the autosave after the bar line
// neither brings back the old file nor writes over another song of that
// name.
TEST_F (SongSessionTest, AQueuedSwitchFollowsItsSongOrIsCancelled)
{
    const auto otherFolder = folder.path / "other";
    struct Case
    {
        const char* name;
        std::function<SongOutcome()> act;
        const char* queued;  // the switch after the act
        const char* current; // the song after the bar line, which takes the edit
        std::uint8_t note;   // Tr1 step 0 after the bar line
        bool introStays;     // Intro.velka of the first folder
    };
    const Case cases[] {
        { "rename", [] { return renameSong ("Intro", "Opening", false); }, "Opening", "Opening", 60, false },
        { "delete", [] { return deleteSong ("Intro"); }, "", "Verse", 64, false },
        { "replaced by renaming the song that plays", [] { return renameSong ("Verse", "Intro", true); }, "", "Intro", 64, true },
        { "replaced by saving the song that plays as it", [] { return saveSongAs ("Intro", true); }, "", "Intro", 64, true },
        { "another song folder, with an Intro of its own", [&] {
             std::filesystem::create_directories (otherFolder);
             std::ofstream (otherFolder / "Intro.velka", std::ios::binary) << "someone else's Intro";
             const auto text = otherFolder.u8string();
             return changeSongFolder ({ text.begin(), text.end() });
         }, "", "", 64, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        for (const auto& entry : std::filesystem::directory_iterator (folder.path))
            std::filesystem::remove_all (entry.path());
        makeTwoSongs();
        const auto intro = songFilePath ("Intro");
        startPlayback ({});
        tick();
        ASSERT_TRUE (openSong ("Intro").done());
        ASSERT_TRUE (c.act().done());
        EXPECT_EQ (queuedSongName(), c.queued);

        for (int i = 0; i < 192; ++i)
            tick();
        collectSongSwitch();
        EXPECT_EQ (currentSong, c.current);
        EXPECT_EQ (steps[0][0].Note[0], c.note);
        setNotes (0, 11, { 71 }); // an edit for the autosave
        double clock = 50.0;
        autosaveFor (clock, 3.0);
        stopPlayback();
        collectSongSwitch();

        EXPECT_EQ (std::filesystem::exists (intro), c.introStays);
        std::string others;
        if (readWholeFile (otherFolder / "Intro.velka", others))
            EXPECT_TRUE (others == "someone else's Intro") << "the other folder's Intro was written over";
        if (*c.current != 0)
        {
            auto song = std::make_unique<Song>();
            ASSERT_EQ (decodeSong (file (c.current), *song).status, SongReadStatus::ok);
            EXPECT_EQ (song->sequence.steps[0][11].Note[0], 71) << "the autosave wrote the song that plays";
            EXPECT_EQ (song->sequence.steps[0][0].Note[0], c.note);
        }
        TearDown();
    }
}

// Stop and open in one turn of the message thread, while a tick that began
// before the stop is switching to the queued song (here: it has exchanged
// the tables and not yet handed the old song back). The open waits for that
// switch: the song that played is written as it played, then the opened
// song comes in.
TEST_F (SongSessionTest, StopAndOpenWhileTheTickSwitchesKeepsEverySongItsOwn)
{
    makeTwoSongs();
    setNotes (0, 0, { 67 });
    ASSERT_TRUE (saveSongAs ("Outro", false).done());
    ASSERT_TRUE (openSong ("Verse").done());
    startPlayback ({});
    tick();
    ASSERT_TRUE (openSong ("Intro").done());
    for (int i = 1; i < 192; ++i)
        tick();

    std::atomic<bool> claimed { false };
    std::atomic<bool> opened { false };
    recorder.afterTestSoundMessage = [&]
    {
        if (songSwitchQueued() || claimed.exchange (true))
            return;
        // The message thread's turn, for as long as it does not wait for
        // the tick.
        for (int i = 0; i < 100 && ! opened; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    };
    std::thread tickThread ([] { tick(); });
    for (int i = 0; i < 1000 && ! claimed; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_TRUE (claimed) << "the tick did not switch";
    playing = 0;
    const auto outcome = openSong ("Outro");
    opened = true;
    tickThread.join();
    recorder.afterTestSoundMessage = nullptr;
    collectSongSwitch();

    EXPECT_TRUE (outcome.done()) << outcome.message;
    EXPECT_EQ (currentSong, "Outro");
    EXPECT_EQ (queuedSongName(), "");
    EXPECT_EQ (steps[0][0].Note[0], 67);
    for (const auto& [name, note] : { std::pair<const char*, int> { "Verse", 64 }, { "Intro", 60 }, { "Outro", 67 } })
    {
        auto song = std::make_unique<Song>();
        ASSERT_EQ (decodeSong (file (name), *song).status, SongReadStatus::ok);
        EXPECT_EQ (song->sequence.steps[0][0].Note[0], note) << name;
    }
    stopPlayback();
}
} // namespace
