#include "files/SongSession.h"

#include "controller/commands/EditCommands.h"
#include "controller/entry/StepEntry.h"
#include "controller/input/FunctionPads.h"
#include "controller/input/LiveKeys.h"
#include "controller/input/PadInput.h"
#include "controller/leds/LedFeedback.h"
#include "controller/properties/PropertyEdit.h"
#include "controller/scales/ScaleMode.h"
#include "engine/Host.h"
#include "engine/OutputRouting.h"
#include "engine/Playback.h"
#include "engine/SongSwitch.h"
#include "files/FileWriting.h"
#include "files/Song.h"
#include "files/SongLibrary.h"
#include "files/StartOfRun.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <system_error>

namespace
{
namespace fs = std::filesystem;
constexpr auto relaxed = std::memory_order_relaxed;

constexpr double lookPeriod = 0.5;
constexpr double longestDelay = 2.0;
// Where a queued switch waits, by the setting "Song Switch".
constexpr std::array<const char*, songSwitchNames.size()> switchPointTexts { "at the next bar", "at the loop end", "at the next step" };

// The song files of this run that were kept as NAME.velka.bak before their
// first write (by full path).
std::set<std::string> backedUp;
// The current song as last written to its file or read from it; the
// autosave compares the model with it.
std::string written;
std::string seen;
double changedSince = -1.0;
double lastLook = -1.0;
bool autosaveFailed = false;

// A switch asked for while playing, until the tick made it or it was
// cancelled: the song as read (for what the editors hold of it), the part
// handed to the tick, and where it lives.
struct QueuedSwitch
{
    std::unique_ptr<Song> song;
    std::unique_ptr<PreparedSong> prepared;
    std::string name;
    std::string folder;
};
QueuedSwitch queuedSwitch;

// Songs that played until a switch and could not be written then; the
// autosave tries again, into the file each was to go to even when the song
// folder changed meanwhile.
struct UnwrittenSong
{
    UnwrittenSong (const std::string& name, std::string songBytes) : path (songFilePath (name)), bytes (std::move (songBytes)) {}
    fs::path path;
    std::string bytes;
};
std::vector<UnwrittenSong> unwritten;

SongOutcome refused (std::string message) { return { SongOutcome::Kind::refused, std::move (message) }; }
SongOutcome exists (std::string question) { return { SongOutcome::Kind::exists, std::move (question) }; }
SongOutcome done() { return {}; }

std::string fileNameOf (const std::string& name) { return name + songFileSuffix; }

std::string utf8Of (const fs::path& path)
{
    const auto text = path.u8string();
    return { text.begin(), text.end() };
}

fs::path backupPath (const fs::path& file)
{
    auto bak = file;
    bak += songBackupSuffix;
    return bak;
}

std::string currentBytes()
{
    auto song = std::make_unique<Song>();
    captureSong (*song);
    return encodeSong (*song);
}

bool writeBytes (const fs::path& path, const std::string& bytes)
{
    return replaceFileContents (path, reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size());
}

// The song file as it is becomes NAME.velka.bak; a song without a file yet
// leaves no backup (and no older one lies about it). A backup is only ever a
// song read from the file: one that cannot be read is kept aside as
// NAME.velka.unreadable instead, and the backup there stays.
bool backUp (const fs::path& path)
{
    std::error_code error;
    if (! isPresent (path))
    {
        fs::remove (backupPath (path), error);
        return true;
    }
    std::string old;
    auto song = std::make_unique<Song>();
    if (readWholeFile (path, old) && decodeSong (old, *song).status == SongReadStatus::ok)
        return writeBytes (backupPath (path), old);
    return ! keepAside (path, unreadableSuffix).empty();
}

// Before the first write of a run to a file, it is backed up.
bool writeSongFileAt (const fs::path& path, const std::string& bytes)
{
    std::error_code error;
    fs::create_directories (path.parent_path(), error);
    const auto key = utf8Of (path);
    if (backedUp.count (key) == 0)
    {
        if (! backUp (path))
            return false;
        backedUp.insert (key);
    }
    return writeBytes (path, bytes);
}

bool writeSongFile (const std::string& name, const std::string& bytes)
{
    return writeSongFileAt (songFilePath (name), bytes);
}

SongOutcome readSongAt (const fs::path& path, Song& song)
{
    const auto fileName = utf8Of (path.filename());
    std::string bytes;
    if (! readWholeFile (path, bytes))
        return refused (fileName + " could not be read from " + utf8Of (path.parent_path()) + ".");
    const auto read = decodeSong (bytes, song);
    if (read.status != SongReadStatus::ok)
        return refused (songReadMessage (fileName, read));
    return done();
}

void takeAsWritten (const std::string& bytes)
{
    written = bytes;
    seen = bytes;
    changedSince = -1.0;
    autosaveFailed = false;
}

// Whatever the editors were in the middle of ends: held pads, a mode other
// than Main (Snapshot mode stores its kept slots into the song it belongs
// to), the selection, previews and the undo copy.
void endEditing()
{
    releaseAllPads();
    setMode (MainMode);
    cancelStepNoteEntry();
    clearSelection();
    editState = Idle;
    stopStepPreview();
    releaseKeyPadNotes();
    undoState = 0;
}

// Every track from its start, with the play range of its loop.
void rewindToLoops()
{
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        const PlayRange range = playRangeFromLoop (t);
        loopFirst[t].store (range.first, relaxed);
        loopLast[t].store (range.last, relaxed);
        allSkipped[t].store (0, relaxed);
        playStep[t].store (0, relaxed);
        nextStep[t].store (0, relaxed);
        tickInStep[t].store (1, relaxed);
    }
}

// The song becomes the model, while stopped: the tables, the snapshots,
// tempo, scale (with the key layouts built on it) and routing, whose change
// sends each track's volume and program.
void applySong (const Song& song)
{
    applySequenceTables (song.sequence);
    std::memcpy (snapshotStore, song.snapshots, sizeof (snapshotStore));
    std::memcpy (snapshotStoreCount, song.snapshotCount, sizeof (snapshotStoreCount));

    bpm.store (std::min (song.bpm, bpmMax.load (relaxed)), relaxed);
    for (int pc = 0; pc < pitchClasses; ++pc)
        scaleBuffer[pc].store (song.scaleBuffer[pc], relaxed);
    scaleBeforeBuffer = song.scaleBeforeBuffer;
    root.store (song.root, relaxed);
    scale.store (song.scale, relaxed);
    for (std::uint8_t t = 0; t < numTracks; ++t)
        buildKeyLayout (3, t);

    for (std::uint8_t t = 0; t < numTracks; ++t)
        changeRouting (t, song.routing[t]);
    rewindToLoops();
    renderLeds();
}

// Saves the current song, then makes `song` current under `name` (in
// `folder` when it is not empty).
SongOutcome switchTo (const std::string& name, const std::string& folder, const Song& song)
{
    endEditing();
    if (! saveCurrentSong())
        return refused (fileNameOf (currentSong) + " could not be saved, so it stays open.");
    if (! folder.empty())
        songFolder = folder;
    applySong (song);
    currentSong = name;
    takeAsWritten (currentBytes());
    return done();
}

std::unique_ptr<PreparedSong> prepareSong (const Song& song)
{
    auto prepared = std::make_unique<PreparedSong>();
    prepared->tables = song.sequence;
    prepared->bpm = std::min (song.bpm, bpmMax.load (relaxed));
    prepared->scale = song.scale;
    prepared->root = song.root;
    std::copy (std::begin (song.scaleBuffer), std::end (song.scaleBuffer), prepared->scaleBuffer);
    std::copy (std::begin (song.routing), std::end (song.routing), prepared->routing);
    prepared->at = static_cast<SongSwitch> (songSwitch.load (relaxed));
    return prepared;
}

// The song that played until the switch: what the tick handed back, with
// what the editors still hold of it (its snapshots).
std::string songThatPlayed (const PreparedSong& old)
{
    auto song = std::make_unique<Song>();
    captureSong (*song);
    song->sequence = old.tables;
    song->bpm = old.bpm;
    song->scale = static_cast<std::uint8_t> (old.scale);
    song->root = old.root;
    for (int pc = 0; pc < pitchClasses; ++pc)
        song->scaleBuffer[pc] = old.scaleBuffer[pc] != 0 ? 1 : 0;
    for (std::uint8_t t = 0; t < numTracks; ++t)
        song->routing[t] = static_cast<std::uint8_t> (old.routing[t]);
    return encodeSong (*song);
}

void endQueuedSwitch()
{
    queuedSwitch = {};
    songSwitchFuncPad = noSongSwitchPad;
    renderLeds();
}

// After the tick switched: the editors let go of the old song, whose file
// is written as it played, and take up the new one's snapshots and key
// layouts.
void finishSwitch()
{
    auto& old = *queuedSwitch.prepared;
    // What the editors show but have not made goes back into the song it was
    // shown in, and a release that would act goes, before anything is let
    // go: the tick swapped the tables already.
    cancelPastePreviewAfterSwitch (old.tables);
    closeScalePanelAfterSwitch (old.scale);
    letGoOfActionPad();
    endEditing();
    if (! old.tempoTaken)
        old.bpm = bpm.exchange (old.bpm, relaxed);
    if (! currentSong.empty())
    {
        const auto bytes = songThatPlayed (old);
        if (bytes != written && ! writeSongFile (currentSong, bytes))
            unwritten.emplace_back (currentSong, bytes);
    }

    const Song& song = *queuedSwitch.song;
    std::memcpy (snapshotStore, song.snapshots, sizeof (snapshotStore));
    std::memcpy (snapshotStoreCount, song.snapshotCount, sizeof (snapshotStoreCount));
    scaleBeforeBuffer = song.scaleBeforeBuffer;
    for (std::uint8_t t = 0; t < numTracks; ++t)
        buildKeyLayout (3, t);
    if (! queuedSwitch.folder.empty())
        songFolder = queuedSwitch.folder;
    currentSong = queuedSwitch.name;
    takeAsWritten (currentBytes());
    endQueuedSwitch();
    // Live key presses go to the new song's channels from now on.
    publishLiveKeys();
}

// The queued song back from the tick, true; or, when the tick has claimed it
// already, its switch finished, false.
bool takeBackOrFinishSwitch()
{
    if (takeBackQueuedSong() != nullptr)
        return true;
    awaitSwitchedSong();
    finishSwitch();
    return false;
}

// A switch the tick made is finished; one still queued is cancelled.
void settleQueuedSwitch()
{
    if (queuedSwitch.prepared != nullptr && takeBackOrFinishSwitch())
        endQueuedSwitch();
}

// The queued song is the file at `path`.
bool queuedSongIs (const fs::path& path)
{
    if (queuedSwitch.prepared == nullptr)
        return false;
    const auto folder = queuedSwitch.folder.empty() ? songFolderPath() : pathFromUtf8 (queuedSwitch.folder);
    std::error_code error;
    return fs::equivalent (folder / pathFromUtf8 (fileNameOf (queuedSwitch.name)), path, error);
}

// The file at `path` is about to be replaced or removed: a switch queued to
// it is cancelled (refused when the tick has made it already).
SongOutcome cancelSwitchTo (const fs::path& path)
{
    collectSongSwitch();
    return queuedSongIs (path) ? cancelSongSwitch() : done();
}

// While playing, the song is handed to the tick for its switch point; a
// switch already queued gives way to it.
SongOutcome queueSwitch (const std::string& name, const std::string& folder, const Song& song)
{
    cancelSongSwitch();
    if (name == currentSong && folder.empty())
        return done();
    auto prepared = prepareSong (song);
    if (! queueSongSwitch (prepared.get()))
        return refused ("The switch to " + name + " could not be queued; try again.");
    queuedSwitch = { std::make_unique<Song> (song), std::move (prepared), name, folder };
    return done();
}

// Opens at once while stopped; while playing, at the switch point.
SongOutcome openPrepared (const std::string& name, const std::string& folder, const Song& song)
{
    collectSongSwitch();
    if (playing.load (relaxed) != 0)
        return queueSwitch (name, folder, song);
    return switchTo (name, folder, song);
}

std::vector<std::string> without (std::vector<std::string> names, const std::string& name)
{
    names.erase (std::remove (names.begin(), names.end(), name), names.end());
    return names;
}
} // namespace

SongOutcome beginSongSession (bool resumed)
{
    backedUp.clear();
    takeAsWritten ({});
    lastLook = -1.0;
    if (currentSong.empty())
        return done();
    if (! songNameProblem (currentSong).empty())
    {
        currentSong.clear();
        return done();
    }

    const auto path = songFilePath (currentSong);
    auto song = std::make_unique<Song>();
    std::error_code error;
    if (resumed && ! fs::exists (path, error))
        return done(); // the next autosave writes the song again

    auto outcome = readSongAt (path, *song);
    if (! outcome.done())
    {
        outcome.message += " Velka goes on without a current song; the file is left as it is.";
        currentSong.clear();
        return outcome;
    }
    if (resumed)
    {
        std::string bytes;
        readWholeFile (path, bytes);
        takeAsWritten (bytes);
        return done();
    }
    applySong (*song);
    takeAsWritten (currentBytes());
    return done();
}

std::string songOfWork()
{
    // The tick takes up a switch before the message thread does: until then
    // the tables are the new song's and the name is still the old one's.
    const bool switchNotTakenUp = queuedSwitch.prepared != nullptr && ! songSwitchQueued();
    if (currentSong.empty() || switchNotTakenUp)
        return {};
    return utf8Of (songFilePath (currentSong));
}

std::vector<std::string> endUnwrittenSongs()
{
    std::vector<std::string> notWritten;
    for (const auto& song : unwritten)
        if (! writeSongFileAt (song.path, song.bytes))
            notWritten.push_back (utf8Of (song.path));
    unwritten.clear();
    return notWritten;
}

SongOutcome openSongFile (const std::string& utf8Path)
{
    const auto path = pathFromUtf8 (utf8Path);
    const auto fileName = utf8Of (path.filename());
    const std::string suffix = songFileSuffix;
    if (fileName.size() <= suffix.size() || fileName.compare (fileName.size() - suffix.size(), suffix.size(), suffix) != 0)
        return refused (fileName + " is not a song file (NAME" + suffix + ").");
    const auto name = fileName.substr (0, fileName.size() - suffix.size());
    if (auto problem = songNameProblem (name); ! problem.empty())
        return refused (problem);

    // The song that is open already stays open with its work; its file may
    // not hold that work yet.
    std::error_code error;
    if (! currentSong.empty() && fs::equivalent (path, songFilePath (currentSong), error))
        return done();
    auto song = std::make_unique<Song>();
    if (auto outcome = readSongAt (path, *song); ! outcome.done())
        return outcome;
    const auto folder = fs::absolute (path, error).parent_path();
    return openPrepared (name, utf8Of (folder), *song);
}

SongOutcome openSong (const std::string& name)
{
    if (auto problem = songNameProblem (name); ! problem.empty())
        return refused (problem);
    // The song that plays stays: a switch queued away from it is cancelled.
    collectSongSwitch();
    if (name == currentSong)
        return cancelSongSwitch();
    auto song = std::make_unique<Song>();
    if (auto outcome = readSongAt (songFilePath (name), *song); ! outcome.done())
        return outcome;
    return openPrepared (name, {}, *song);
}

SongOutcome stepSetlist (int direction)
{
    const auto list = readSetlist();
    if (list.empty())
        return refused ("The set list is empty.");
    // A switch already queued counts as made: pressed twice, Next goes two on.
    collectSongSwitch();
    const auto& from = queuedSwitch.prepared != nullptr ? queuedSwitch.name : currentSong;
    const auto at = std::find (list.begin(), list.end(), from);
    long index = at == list.end() ? (direction > 0 ? 0 : static_cast<long> (list.size()) - 1)
                                  : (at - list.begin()) + direction;
    if (index < 0 || index >= static_cast<long> (list.size()))
        return refused (from + (direction > 0 ? " is the last" : " is the first") + " song of the set list.");
    return openSong (list[static_cast<std::size_t> (index)]);
}

SongOutcome newSong (const std::string& name, bool overwrite)
{
    if (auto problem = songNameProblem (name); ! problem.empty())
        return refused (problem);
    if (playing.load (relaxed) != 0)
        return refused ("Stop playback to start a new song.");
    if (songExists (name) && ! overwrite)
        return exists (fileNameOf (name) + " already exists. Replace it with a new empty song?");

    endEditing();
    if (! saveCurrentSong())
        return refused (fileNameOf (currentSong) + " could not be saved, so it stays open.");
    clearSequenceData();
    clearSnapshotStore();
    rewindToLoops();
    renderLeds();
    currentSong = name;
    takeAsWritten ({});
    if (! saveCurrentSong())
        return refused (fileNameOf (name) + " could not be written to " + utf8Of (songFolderPath()) + "; Velka tries again.");
    return done();
}

SongOutcome saveSongAs (const std::string& name, bool overwrite)
{
    if (auto problem = songNameProblem (name); ! problem.empty())
        return refused (problem);
    if (name != currentSong && songExists (name) && ! overwrite)
        return exists (fileNameOf (name) + " already exists. Replace it with this song?");
    if (auto outcome = cancelSwitchTo (songFilePath (name)); ! outcome.done())
        return outcome;
    const auto bytes = currentBytes();
    if (! writeSongFile (name, bytes))
        return refused (fileNameOf (name) + " could not be written to " + utf8Of (songFolderPath()) + ".");
    currentSong = name;
    takeAsWritten (bytes);
    return done();
}

SongOutcome revertSong()
{
    if (currentSong.empty())
        return refused ("There is no current song to revert.");
    const auto path = songFilePath (currentSong);
    if (backedUp.count (utf8Of (path)) == 0)
        return refused ("Nothing of " + currentSong + " was saved in this run; its file is as it was.");
    std::string bytes;
    if (! readWholeFile (backupPath (path), bytes))
        return refused (currentSong + " was new in this run; there is nothing to go back to.");
    auto song = std::make_unique<Song>();
    if (const auto read = decodeSong (bytes, *song); read.status != SongReadStatus::ok)
        return refused (songReadMessage (utf8Of (backupPath (path).filename()), read));
    if (playing.load (relaxed) != 0)
        return refused ("Stop playback to revert the song.");

    endEditing();
    applySong (*song);
    if (! writeBytes (path, bytes))
        return refused (fileNameOf (currentSong) + " could not be written; the song as it was is open and Velka tries again.");
    takeAsWritten (currentBytes());
    return done();
}

SongOutcome renameSong (const std::string& from, const std::string& to, bool overwrite)
{
    for (const auto* name : { &from, &to })
        if (auto problem = songNameProblem (*name); ! problem.empty())
            return refused (problem);
    if (! songExists (from))
        return refused (fileNameOf (from) + " is not in the song folder.");
    if (from == to)
        return done();
    if (songExists (to) && ! overwrite)
        return exists (fileNameOf (to) + " already exists. Replace it with " + from + "?");
    const auto oldPath = songFilePath (from);
    const auto newPath = songFilePath (to);
    if (auto outcome = cancelSwitchTo (newPath); ! outcome.done())
        return outcome;
    if (from == currentSong && ! saveCurrentSong())
        return refused (fileNameOf (from) + " could not be saved, so it keeps its name.");

    const bool queuedMoves = queuedSongIs (oldPath);
    if (! moveFileOver (oldPath, newPath))
        return refused (fileNameOf (from) + " could not be renamed.");
    // A queued switch follows its song to the new name.
    if (queuedMoves)
        queuedSwitch.name = to;
    std::error_code error;
    if (fs::exists (backupPath (oldPath), error))
        moveFileOver (backupPath (oldPath), backupPath (newPath));
    else
        fs::remove (backupPath (newPath), error);
    if (backedUp.erase (utf8Of (oldPath)) != 0)
        backedUp.insert (utf8Of (newPath));
    if (from == currentSong)
        currentSong = to;

    auto list = readSetlist();
    if (std::find (list.begin(), list.end(), from) != list.end())
    {
        std::replace (list.begin(), list.end(), from, to);
        writeSetlist (list);
    }
    return done();
}

SongOutcome deleteSong (const std::string& name)
{
    if (auto problem = songNameProblem (name); ! problem.empty())
        return refused (problem);
    const auto path = songFilePath (name);
    if (auto outcome = cancelSwitchTo (path); ! outcome.done())
        return outcome;
    std::error_code error;
    if (! fs::remove (path, error))
        return refused (fileNameOf (name) + " could not be deleted.");
    fs::remove (backupPath (path), error);
    backedUp.erase (utf8Of (path));
    if (name == currentSong)
    {
        currentSong.clear();
        takeAsWritten ({});
    }
    const auto list = readSetlist();
    if (const auto kept = without (list, name); kept.size() != list.size())
        writeSetlist (kept);
    return done();
}

SongOutcome changeSongFolder (const std::string& utf8Folder)
{
    // A song queued from the old folder is not looked for in the new one.
    settleQueuedSwitch();
    if (! saveCurrentSong())
        return refused (fileNameOf (currentSong) + " could not be saved, so the song folder stays.");
    songFolder = utf8Folder;
    currentSong.clear();
    takeAsWritten ({});
    return done();
}

SongOutcome selectSetlistEntry (int index)
{
    const auto list = readSetlist();
    if (index < 0 || index >= static_cast<int> (list.size()))
        return refused ("The set list has no song " + std::to_string (index + 1) + ".");
    return openSong (list[static_cast<std::size_t> (index)]);
}

SongOutcome cancelSongSwitch()
{
    if (queuedSwitch.prepared == nullptr)
        return done();
    if (! takeBackOrFinishSwitch())
        return refused ("The switch has taken place already.");
    endQueuedSwitch();
    return done();
}

void collectSongSwitch()
{
    if (queuedSwitch.prepared == nullptr)
        return;
    if (takeSwitchedSong() != nullptr)
    {
        finishSwitch();
        return;
    }
    // Playback stopped before the switch point: the switch happens now,
    // unless a tick that began before the stop is making it.
    if (playing.load (relaxed) != 0 || ! takeBackOrFinishSwitch())
        return;
    auto queued = std::move (queuedSwitch);
    endQueuedSwitch();
    switchTo (queued.name, queued.folder, *queued.song);
}

bool endSongRun()
{
    settleQueuedSwitch();
    const bool saved = saveCurrentSong();
    takeAsWritten ({});
    lastLook = -1.0;
    return saved;
}

std::string queuedSongName() { return queuedSwitch.prepared != nullptr ? queuedSwitch.name : std::string(); }

bool saveCurrentSong()
{
    if (currentSong.empty())
        return true;
    const auto bytes = currentBytes();
    if (bytes == written)
        return true;
    if (! writeSongFile (currentSong, bytes))
    {
        autosaveFailed = true;
        return false;
    }
    takeAsWritten (bytes);
    return true;
}

void songAutosavePass (double now)
{
    if (lastLook >= 0.0 && now - lastLook < lookPeriod)
        return;
    lastLook = now;
    std::erase_if (unwritten, [] (const UnwrittenSong& song) { return writeSongFileAt (song.path, song.bytes); });
    if (currentSong.empty())
        return;

    auto current = currentBytes();
    const bool stillSinceLastLook = current == seen;
    seen = current;
    if (current == written)
    {
        changedSince = -1.0;
        return;
    }
    if (changedSince < 0.0)
        changedSince = now;
    if (! stillSinceLastLook && now - changedSince < longestDelay)
        return;
    saveCurrentSong();
}

std::string songStatusText()
{
    if (currentSong.empty() && queuedSwitch.prepared == nullptr)
        return {};
    const bool failed = autosaveFailed || ! unwritten.empty();
    std::string text = "Song: " + (currentSong.empty() ? std::string ("(none)") : currentSong) + (failed ? " (not saved)" : "");
    if (queuedSwitch.prepared != nullptr)
        text += ", switching to " + queuedSwitch.name + " " + switchPointTexts[static_cast<std::size_t> (queuedSwitch.prepared->at)];
    return text;
}
