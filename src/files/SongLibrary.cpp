/*
 * Names, lists and locates song files and the setlist in the song folder. songFolder overrides the
 * default folder under the settings folder; songNameProblem says in a sentence why a name cannot
 * be used as a Windows file name, or returns empty when it can; songsInFolder lists the stems of
 * the folder's .velka files. readSetlist and writeSetlist keep one song name per line in the
 * setlist file, which writeSetlist replaces whole.
 */
#include "files/SongLibrary.h"

#include "engine/Host.h"
#include "files/FileWriting.h"
#include "files/Song.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <system_error>

// Empty means the default folder under the settings folder.
std::string songFolder;
std::string currentSong;
std::atomic<int> songSwitch { switchNextBar };
std::atomic<int> songSelectChannel { 0 };

namespace
{
namespace fs = std::filesystem;

constexpr std::array<const char*, 4> reservedDevices { "CON", "PRN", "AUX", "NUL" };
constexpr std::array<const char*, 2> numberedDevices { "COM", "LPT" };
constexpr const char* refusedCharacters = "/\\:*?\"<>|";

std::string upper (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return static_cast<char> (std::toupper (c)); });
    return text;
}

bool isReservedDevice (const std::string& name)
{
    // Windows reserves the device names also before an extension.
    const auto stem = upper (name.substr (0, name.find ('.')));
    // The comparison is case-blind, so "con.txt" is caught as CON.
    if (std::find (reservedDevices.begin(), reservedDevices.end(), stem) != reservedDevices.end())
        return true;
    // COM and LPT with a digit 0-9 or a superscript 1, 2 or 3 (as UTF-8).
    constexpr std::array<std::string_view, 3> superscripts { "\xC2\xB9", "\xC2\xB2", "\xC2\xB3" };
    for (const auto* prefix : numberedDevices)
    {
        if (stem.rfind (prefix, 0) != 0)
            continue;
        // Three characters of prefix are cut off; a lone digit or one of the three superscript
        // sequences must remain.
        const std::string_view rest = std::string_view (stem).substr (3);
        if ((rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9')
            || std::find (superscripts.begin(), superscripts.end(), rest) != superscripts.end())
            return true;
    }
    return false;
}

std::string trimmed (const std::string& line)
{
    const auto first = line.find_first_not_of (" \t\r\n");
    if (first == std::string::npos)
        return {};
    // Example: "  Intro\r" gives "Intro"; a line of blanks only gives an empty string.
    return line.substr (first, line.find_last_not_of (" \t\r\n") - first + 1);
}

std::string utf8Of (const fs::path& path)
{
    // u8string holds char8_t, so the bytes are copied into a plain string.
    const auto text = path.u8string();
    return { text.begin(), text.end() };
}
} // namespace

fs::path songFolderPath()
{
    if (! songFolder.empty())
        return pathFromUtf8 (songFolder);
    return pathFromUtf8 (host().settingsFolder()) / defaultSongFolderName;
}

std::string songFolderText()
{
    return utf8Of (songFolderPath());
}

std::string songNameProblem (const std::string& name)
{
    if (trimmed (name).empty())
        return "A song needs a name.";
    // Compared as unsigned bytes, so UTF-8 bytes of 128 and above pass while control bytes below
    // 32 are refused.
    for (unsigned char c : name)
        if (c < 32 || std::string (refusedCharacters).find (static_cast<char> (c)) != std::string::npos)
            return "A song name cannot hold / \\ : * ? \" < > | or control characters.";
    // Safe to index: the trimmed check above means the name is not empty.
    if (name.back() == '.' || name.back() == ' ' || name.front() == ' ')
        return "A song name cannot start with a blank or end in a dot or a blank.";
    if (isReservedDevice (name))
        return "\"" + name + "\" is a name Windows keeps for a device.";
    return {};
}

fs::path songFilePath (const std::string& name)
{
    return songFolderPath() / pathFromUtf8 (name + songFileSuffix);
}

bool songExists (const std::string& name)
{
    std::error_code error;
    return fs::exists (songFilePath (name), error);
}

std::vector<std::string> songsInFolder()
{
    std::vector<std::string> names;
    std::error_code error;
    const std::string suffix = songFileSuffix;
    // An unreadable or missing folder sets the error and gives no entries rather than throwing.
    for (const auto& entry : fs::directory_iterator (songFolderPath(), error))
    {
        const auto name = utf8Of (entry.path().filename());
        // A name must be longer than the suffix, so a file named just ".velka" is skipped; folders
        // with the suffix are skipped too.
        if (name.size() > suffix.size() && name.compare (name.size() - suffix.size(), suffix.size(), suffix) == 0
            && entry.is_regular_file (error))
            names.push_back (name.substr (0, name.size() - suffix.size()));
    }
    // Sorted by byte value, so upper-case names come before lower-case ones.
    std::sort (names.begin(), names.end());
    return names;
}

bool readWholeFile (const fs::path& path, std::string& bytes)
{
    std::error_code error;
    if (! fs::is_regular_file (path, error))
        return false;
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return false;
    bytes.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    // Only a hard read error counts as failure; reaching end of file does not.
    return ! in.bad();
}

std::vector<std::string> readSetlist()
{
    std::string text;
    std::vector<std::string> names;
    if (! readWholeFile (songFolderPath() / setlistFileName, text))
        return names;
    // Notepad starts its UTF-8 files with a byte order mark.
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with (byteOrderMark))
        text.erase (0, byteOrderMark.size());
    std::istringstream lines (text);
    for (std::string line; std::getline (lines, line);)
        if (auto name = trimmed (line); ! name.empty())
            names.push_back (std::move (name));
    return names;
}

bool writeSetlist (const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& name : names)
        text += name + "\n";
    std::error_code error;
    // The folder is created first, so a setlist can be written before any song; a failure here
    // shows up as a failed write.
    fs::create_directories (songFolderPath(), error);
    return replaceFileContents (songFolderPath() / setlistFileName, reinterpret_cast<const std::uint8_t*> (text.data()), text.size());
}
