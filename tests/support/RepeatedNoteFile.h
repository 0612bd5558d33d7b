#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The bytes of a format 0 MIDI file (96 ticks per quarter) whose one track
// starts `count` notes of key 60, `spacing` ticks apart, and then ends them
// all at the last start: every note-off has the whole list of sounding notes
// of its key before it. Running status keeps it small: 2 bytes and the delta
// per event, so a few million notes fill a file of the largest size read.
inline std::vector<std::uint8_t> repeatedNoteFile (std::size_t count, std::uint32_t spacing)
{
    std::vector<std::uint8_t> delta;
    for (auto rest = spacing >> 7; rest != 0; rest >>= 7)
        delta.insert (delta.begin(), static_cast<std::uint8_t> (0x80 | (rest & 0x7F)));
    delta.push_back (static_cast<std::uint8_t> (spacing & 0x7F));

    std::vector<std::uint8_t> events { 0x00, 0x90, 60, 100 };
    for (std::size_t i = 1; i < count; ++i)
    {
        events.insert (events.end(), delta.begin(), delta.end());
        events.insert (events.end(), { 60, 100 });
    }
    for (std::size_t i = 0; i < count; ++i)
        events.insert (events.end(), { 0x00, 60, 0 });
    events.insert (events.end(), { 0x00, 0xFF, 0x2F, 0x00 });

    const auto size = static_cast<std::uint32_t> (events.size());
    std::vector<std::uint8_t> file { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                     'M', 'T', 'r', 'k',
                                     static_cast<std::uint8_t> (size >> 24), static_cast<std::uint8_t> (size >> 16),
                                     static_cast<std::uint8_t> (size >> 8), static_cast<std::uint8_t> (size) };
    file.insert (file.end(), events.begin(), events.end());
    return file;
}
