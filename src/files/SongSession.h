#pragma once

#include <string>
#include <vector>

// The songs of a run, on the message thread: which song is current, opening
// and switching, the management of the song folder, and the autosave that
// writes the current song's file shortly after each change.

struct SongOutcome
{
    enum class Kind { done, refused, exists };
    Kind kind = Kind::done;
    // What the musician is told; for `exists`, the question to ask before
    // trying again with overwriting allowed.
    std::string message;

    bool done() const { return kind == Kind::done; }
};

// At start-up, after the sequence was resumed or cleared. With a current
// song: a resumed Velka.dat known to hold its work (`resumed`) is its
// working state, which the next autosave writes to its file; otherwise (no
// Auto Resume, no Velka.dat to resume, or one that may be another song's)
// the song's file is opened. A song file that cannot be read is left
// untouched and the run goes on without a current song.
SongOutcome beginSongSession (bool resumed);

// What the work in the editors belongs to, for the recovery copies to name:
// the current song's file (its full path, as UTF-8); empty without a
// current song, and while a switch the tick made is not yet taken up here.
std::string songOfWork();

// At the end of a run (the program's, or a session's before another one
// opens): each song that played until a switch and could not be written
// then is tried once more, and then forgotten. Gives the files still not
// written (full paths, as UTF-8), for the user to be told.
std::vector<std::string> endUnwrittenSongs();

// Opens a song file given by its path: its folder becomes the song folder.
// The current song's own file leaves it open as it is, with its work.
SongOutcome openSongFile (const std::string& utf8Path);

// Opens the song `name` of the folder, after saving the current one. Opens
// at once while stopped; while playing the switch is queued for the point
// "Song Switch" names, in place of one queued before (the current song's
// name cancels it). A song that cannot be read changes nothing.
SongOutcome openSong (const std::string& name);

// The next (+1) or previous (-1) song of the set list, counted from a song
// queued to play next; from a song not in the list, the first or the last.
SongOutcome stepSetlist (int direction);

// Entry `index` (from 0) of the set list, as openSong.
SongOutcome selectSetlistEntry (int index);

// Cancels a queued switch; refused when the tick made it already.
SongOutcome cancelSongSwitch();

// The message thread's side of a switch, whenever the tick may have made
// one (its wake, every user-interface pass): the editors let go of the old
// song, whose file is written as it played, and take up the new one. A
// switch still queued when playback stopped happens now.
void collectSongSwitch();

// The song a queued switch goes to; empty when none is queued.
std::string queuedSongName();

// A new song with cleared steps and no snapshots (tempo, scale and routing
// stay), saved at once under `name`.
SongOutcome newSong (const std::string& name, bool overwrite);

// Copies the current song (or the work without a song) under `name` and
// goes on with the copy; a switch queued to the song it replaces is
// cancelled.
SongOutcome saveSongAs (const std::string& name, bool overwrite);

// Brings back the current song's file as it was before this run first wrote
// it (NAME.velka.bak), and writes it as the song's file.
SongOutcome revertSong();

// A switch queued to the song follows it to its new name; one queued to
// the song `to` replaces is cancelled.
SongOutcome renameSong (const std::string& from, const std::string& to, bool overwrite);

// Deletes the song's file (and its backup); the set list forgets it, and a
// switch queued to it is cancelled. The current song's work stays, without
// a song.
SongOutcome deleteSong (const std::string& name);

// Another song folder: a queued switch is cancelled, the current song is
// saved where it lives, and the work goes on without a current song (a song
// of the same name in the new folder is never written over).
SongOutcome changeSongFolder (const std::string& utf8Folder);

// Writes the current song's file now when it changed since it was last
// written (at exit). False only when a write failed.
bool saveCurrentSong();

// The end of a run (exit, or a session manager's switch to another
// session), once the tick no longer runs: a switch the tick made is
// finished, one still queued is cancelled, so that nothing of this run's
// songs reaches the next; then the current song is written as saveCurrentSong.
bool endSongRun();

// The autosave, on every user-interface pass with the time in seconds: a
// change is written once it held still for one look (every half second), or
// at the latest two seconds after it was seen.
void songAutosavePass (double now);

// "Song: NAME", or empty without a current song.
std::string songStatusText();
