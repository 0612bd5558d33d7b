#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// A path from UTF-8 text, the encoding the host hands folders over in.
std::filesystem::path pathFromUtf8 (const std::string& text);

// Writes the bytes to a temporary file beside the target and renames it over
// the target only when every byte was written, so a failed or interrupted
// write leaves the previous file whole. Where the system will not replace a
// file that is held open, its contents are overwritten instead. The folder
// must exist.
bool replaceFileContents (const std::filesystem::path& target, const std::uint8_t* data, std::size_t size);
