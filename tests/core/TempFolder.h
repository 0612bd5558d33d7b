/*
 * Gives a test its own scratch folder under the system temporary folder, named with two
 * random_device draws. It reads, writes and lists whole files there as raw bytes, and the
 * destructor deletes the folder with everything in it.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with its
// contents when the test ends.
class TempFolder
{
public:
    TempFolder()
    {
        std::random_device seed;
        // create_directories throws filesystem_error if the folder cannot be made, so a failed
        // constructor never leaves an object behind.
        path = std::filesystem::temp_directory_path() / ("velka-test-" + std::to_string (seed()) + std::to_string (seed()));
        std::filesystem::create_directories (path);
    }

    ~TempFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all (path, ignored);
    }

    // Copying is deleted because each copy would remove the same folder.
    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    // The folder as UTF-8, the way the host hands folders over.
    std::string text() const
    {
        // u8string yields std::u8string in C++20, so its code units are copied into a std::string.
        const auto utf8 = path.u8string();
        return { utf8.begin(), utf8.end() };
    }

    std::vector<std::uint8_t> read (const std::string& name) const
    {
        // If the file is missing, the stream fails and the result is empty.
        std::ifstream in (path / name, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }

    void write (const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        std::ofstream out (path / name, std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator (path))
            found.push_back (entry.path().filename().string());
        // Sorted because directory_iterator visits entries in an unspecified order.
        std::sort (found.begin(), found.end());
        return found;
    }

    std::filesystem::path path;
};
