#pragma once

#include "engine/SongSwitch.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

// The song folder: one file NAME.velka per song and the set list
// Setlist.txt, one song name per line in playing order.

// "Song Folder": the folder; empty means "Songs" beside the settings file.
extern std::string songFolder;
// "Current Song": the name of the song being worked on; empty for none.
extern std::string currentSong;

// "Song Switch": when a switch asked for while playing takes place
// (SongSwitch, engine/SongSwitch.h).
extern std::atomic<int> songSwitch;

// "Song Select Channel": 0 off, or the MIDI channel 1..16 whose program
// changes choose set-list entries.
extern std::atomic<int> songSelectChannel;

constexpr const char* setlistFileName = "Setlist.txt";
constexpr const char* songBackupSuffix = ".bak";
constexpr const char* defaultSongFolderName = "Songs";

std::filesystem::path songFolderPath();
// The same as UTF-8 text.
std::string songFolderText();

// Why a name cannot be a song's name ("" when it can): it must not be
// empty, hold a path separator or a character Windows refuses in file
// names, end in a dot or blank, or be a name Windows reserves for a device
// (CON, PRN, AUX, NUL, COM0-9, LPT0-9, also with an extension).
std::string songNameProblem (const std::string& name);

std::filesystem::path songFilePath (const std::string& name);
bool songExists (const std::string& name);

// The names of the songs in the folder, sorted.
std::vector<std::string> songsInFolder();

// The set list as written in the file: blank lines and surrounding blanks
// left out. A missing file is an empty set list.
std::vector<std::string> readSetlist();
bool writeSetlist (const std::vector<std::string>& names);

// The whole file, or false when it cannot be read.
bool readWholeFile (const std::filesystem::path& path, std::string& bytes);
