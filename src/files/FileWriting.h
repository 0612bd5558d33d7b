#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// A path from UTF-8 text, the encoding the host hands folders over in.
std::filesystem::path pathFromUtf8 (const std::string& text);

// The file a path names once the links it is (a link to a link, ...) are
// followed; a relative link counts from the folder it lies in. Empty for a
// loop of links or a link that cannot be read.
std::filesystem::path followLinks (std::filesystem::path path);

// Writes the bytes to a temporary file beside the target, flushes it to the
// disk and renames it over the target only when every byte was written and
// flushed; then the folder is flushed too, so the new name survives a power
// cut. A failed or interrupted write leaves the previous file whole and gives
// false. A path that is a symbolic link is
// written through: the file it leads to is replaced and the link kept. Where
// the system will not replace a file that is held open, its contents are
// overwritten instead. A folder that is not there fails the write, or, with
// MissingFolder::make (the settings folder, removed while the program ran),
// is made again first.
enum class MissingFolder { fail, make };
bool replaceFileContents (const std::filesystem::path& path, const std::uint8_t* data, std::size_t size,
                          MissingFolder missingFolder = MissingFolder::fail);

// Renames a file over another (through a link, as above) and flushes the
// folder; the other stays whole until the rename. Where the two lie on
// different file systems (the other is a link into a synced folder, say),
// the file is copied over the other the same way and only then removed.
bool moveFileOver (const std::filesystem::path& from, const std::filesystem::path& to);

// Whether a folder holds an entry of that name, of any kind (a link that
// leads nowhere too).
bool isPresent (const std::filesystem::path& path);

// Puts an entry of a folder out of the way under the first free name of
// PATH + suffix (then PATH + suffix + ".2" and on: one kept earlier is never
// replaced); gives the name it went to, or empty when none could be made.
// The entry itself is renamed: a link stays a link, a pipe is not opened.
std::string moveAside (const std::filesystem::path& path, const std::string& suffix);

// As moveAside, for a user's file that cannot be used: a link to a regular
// file stays where it is, so that writes go on through it to where the user
// keeps the file, and a copy of the file's bytes is kept aside instead.
std::string keepAside (const std::filesystem::path& path, const std::string& suffix);

// Why the last write of this thread that failed did, in the system's words.
const std::string& lastWriteFailure();

// Whether a path (once its links are followed) is a regular file: only such
// a file is opened for reading, never a pipe, a device or a folder, which
// could block or mean nothing.
bool isRegularFile (const std::filesystem::path& path);

// The whole contents of a regular file; nothing for a missing file, any
// other kind of file or a read that failed.
std::optional<std::string> readRegularFile (const std::filesystem::path& path);
