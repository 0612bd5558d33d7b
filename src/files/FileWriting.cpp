#include "files/FileWriting.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#if defined(_WIN32)
 #include <windows.h>
#else
 #include <cerrno>
 #include <cstdio>
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace
{
thread_local std::string writeFailure;

// Notes the reason of a failed step from the system's last error.
bool failed (const char* step)
{
   #if defined(_WIN32)
    const auto reason = std::system_category().message (static_cast<int> (GetLastError()));
   #else
    const auto reason = std::string (std::strerror (errno));
   #endif
    writeFailure = std::string (step) + ": " + reason;
    return false;
}

#if defined(_WIN32)
// Written, flushed to the disk and closed; false when any of it failed.
bool writeDurably (const std::filesystem::path& path, const std::uint8_t* data, std::size_t size)
{
    // Readers that share writing (as the C library's do) may hold the file.
    const auto file = CreateFileW (path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return failed ("cannot create");

    bool written = true;
    while (written && size > 0)
    {
        const auto chunk = static_cast<DWORD> (size < (1u << 30) ? size : (1u << 30));
        DWORD done = 0;
        written = WriteFile (file, data, chunk, &done, nullptr) && done == chunk;
        data += done;
        size -= done;
    }
    written = written && FlushFileBuffers (file);
    if (! written)
        failed ("cannot write");
    return CloseHandle (file) && written;
}

// The old file stays until the new one has taken its name; the rename itself
// reaches the disk before this returns.
bool renameOver (const std::filesystem::path& from, const std::filesystem::path& to)
{
    return MoveFileExW (from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

bool syncFolder (const std::filesystem::path&)
{
    return true; // the write-through rename has done it
}
#else
bool flushToDevice (int fd)
{
   #if defined(__APPLE__)
    // fsync leaves the data in the drive's cache there.
    if (fcntl (fd, F_FULLFSYNC) == 0)
        return true;
   #endif
    return fsync (fd) == 0;
}

bool writeAll (int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0)
    {
        const auto n = write (fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t> (n);
    }
    return true;
}

// Written, flushed to the device and closed; false when any of it failed.
bool writeDurably (const std::filesystem::path& path, const std::uint8_t* data, std::size_t size)
{
    const int fd = open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return failed ("cannot create");

    const bool written = writeAll (fd, data, size) && flushToDevice (fd);
    if (! written)
        failed ("cannot write");
    return close (fd) == 0 && written;
}

bool renameOver (const std::filesystem::path& from, const std::filesystem::path& to)
{
    return std::rename (from.c_str(), to.c_str()) == 0;
}

// The renamed entry reaches the device with its folder. File systems that
// cannot sync a folder say so with EINVAL; there nothing more can be done.
bool syncFolder (const std::filesystem::path& folder)
{
    const int fd = open (folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = flushToDevice (fd) || errno == EINVAL;
    close (fd);
    return synced;
}
#endif
} // namespace

std::filesystem::path pathFromUtf8 (const std::string& text)
{
    return std::filesystem::path (std::u8string (text.begin(), text.end()));
}

// As many links in a row as the system itself follows before it gives up.
constexpr int maxLinksFollowed = 40;

std::filesystem::path followLinks (std::filesystem::path path)
{
    for (int n = 0; n < maxLinksFollowed; ++n)
    {
        std::error_code error;
        if (! std::filesystem::is_symlink (std::filesystem::symlink_status (path, error)))
            return path;
        const auto link = std::filesystem::read_symlink (path, error);
        if (error)
            return {};
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return {};
}

bool replaceFileContents (const std::filesystem::path& path, const std::uint8_t* data, std::size_t size,
                          MissingFolder missingFolder)
{
    // A link stays a link: the file it leads to is the one replaced.
    const auto target = followLinks (path);
    if (target.empty())
    {
        writeFailure = "a loop of links";
        return false;
    }

    // A settings folder removed while the program ran is made again rather
    // than losing what was to be saved in it.
    std::error_code folderError;
    if (missingFolder == MissingFolder::make && ! target.parent_path().empty())
        std::filesystem::create_directories (target.parent_path(), folderError);

    auto temporary = target;
    temporary += ".part";

    if (! writeDurably (temporary, data, size))
    {
        std::error_code ignored;
        std::filesystem::remove (temporary, ignored);
        return false;
    }

    if (renameOver (temporary, target))
        return syncFolder (target.parent_path()) || failed ("cannot flush the folder");
    failed ("cannot rename");

    // Windows refuses to rename over a file that another program holds open
    // (a virus scanner, a viewer), where Linux would replace it. Writing the
    // bytes over the file in place still works then.
    const bool written = std::filesystem::is_regular_file (target) && writeDurably (target, data, size);
    std::error_code ignored;
    std::filesystem::remove (temporary, ignored);
    return written;
}

bool moveFileOver (const std::filesystem::path& from, const std::filesystem::path& to)
{
    const auto target = followLinks (to);
    if (target.empty())
        return false;
    if (renameOver (from, target))
        return syncFolder (target.parent_path()) || failed ("cannot flush the folder");
   #if ! defined(_WIN32)
    if (errno != EXDEV)
        return failed ("cannot rename");
   #endif
    // Across file systems, or where the system would not rename: a copy
    // written whole over the target, then the file goes.
    const auto bytes = readRegularFile (from);
    if (! bytes || ! replaceFileContents (target, reinterpret_cast<const std::uint8_t*> (bytes->data()), bytes->size()))
        return false;
    std::error_code error;
    std::filesystem::remove (from, error);
    return true;
}

bool isPresent (const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::symlink_status (path, error).type() != std::filesystem::file_type::not_found && ! error;
}

namespace
{
// NAME + suffix, then NAME + suffix + ".2" and on, up to this many.
constexpr int maxKeptAside = 99;

std::string freeNameAside (const std::filesystem::path& path, const std::string& suffix)
{
    const auto base = path.filename().string() + suffix;
    for (int n = 1; n <= maxKeptAside; ++n)
    {
        const auto name = n == 1 ? base : base + "." + std::to_string (n);
        if (! isPresent (path.parent_path() / name))
            return name;
    }
    return {};
}
} // namespace

std::string moveAside (const std::filesystem::path& path, const std::string& suffix)
{
    const auto name = freeNameAside (path, suffix);
    if (name.empty())
        return {};
    std::error_code error;
    std::filesystem::rename (path, path.parent_path() / name, error);
    return error ? std::string() : name;
}

std::string keepAside (const std::filesystem::path& path, const std::string& suffix)
{
    std::error_code error;
    const bool link = std::filesystem::is_symlink (std::filesystem::symlink_status (path, error));
    // A link that leads nowhere, or to what is not a regular file or cannot
    // be read, cannot be written through either: it goes aside itself.
    const auto bytes = link ? readRegularFile (path) : std::nullopt;
    if (! bytes)
        return moveAside (path, suffix);
    const auto name = freeNameAside (path, suffix);
    if (name.empty()
        || ! replaceFileContents (path.parent_path() / name, reinterpret_cast<const std::uint8_t*> (bytes->data()), bytes->size()))
        return {};
    return name;
}

const std::string& lastWriteFailure()
{
    return writeFailure;
}

bool isRegularFile (const std::filesystem::path& path)
{
    const auto target = followLinks (path);
    std::error_code error;
    return ! target.empty() && std::filesystem::is_regular_file (std::filesystem::status (target, error));
}

std::optional<std::string> readRegularFile (const std::filesystem::path& path)
{
    if (! isRegularFile (path))
        return std::nullopt;
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return std::nullopt;
    std::string bytes { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    if (in.bad())
        return std::nullopt;
    return bytes;
}
