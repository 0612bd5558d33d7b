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

bool replaceFileContents (const std::filesystem::path& target, const std::uint8_t* data, std::size_t size)
{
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
