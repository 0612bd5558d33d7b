#include "files/FileWriting.h"

#include <fstream>
#include <system_error>

namespace
{
bool writeWhole (const std::filesystem::path& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    if (! out)
        return false;

    out.write (reinterpret_cast<const char*> (data), static_cast<std::streamsize> (size));
    out.flush();
    return static_cast<bool> (out);
}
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

bool replaceFileContents (const std::filesystem::path& path, const std::uint8_t* data, std::size_t size)
{
    // A link stays a link: the file it leads to is the one replaced.
    const auto target = followLinks (path);
    if (target.empty())
        return false;

    auto temporary = target;
    temporary += ".part";

    if (! writeWhole (temporary, data, size))
    {
        std::error_code ignored;
        std::filesystem::remove (temporary, ignored);
        return false;
    }

    std::error_code error;
    std::filesystem::rename (temporary, target, error);
    if (! error)
        return true;

    // Windows refuses to rename over a file that another program holds open
    // (a virus scanner, a viewer), where Linux would replace it. Writing the
    // bytes over the file in place still works then.
    const bool written = std::filesystem::is_regular_file (target) && writeWhole (target, data, size);
    std::error_code ignored;
    std::filesystem::remove (temporary, ignored);
    return written;
}
