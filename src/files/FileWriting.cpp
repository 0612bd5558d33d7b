#include "files/FileWriting.h"

#include <fstream>
#include <system_error>

std::filesystem::path pathFromUtf8 (const std::string& text)
{
    return std::filesystem::path (std::u8string (text.begin(), text.end()));
}

bool replaceFileContents (const std::filesystem::path& target, const std::uint8_t* data, std::size_t size)
{
    auto temporary = target;
    temporary += ".part";

    {
        std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
        if (! out)
            return false;

        out.write (reinterpret_cast<const char*> (data), static_cast<std::streamsize> (size));
        out.flush();
        if (! out)
        {
            out.close();
            std::error_code ignored;
            std::filesystem::remove (temporary, ignored);
            return false;
        }
    }

    std::error_code error;
    std::filesystem::rename (temporary, target, error);
    if (error)
    {
        std::error_code ignored;
        std::filesystem::remove (temporary, ignored);
        return false;
    }
    return true;
}
