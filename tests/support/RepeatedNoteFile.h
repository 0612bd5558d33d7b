#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

// The bytes of a format 0 MIDI file (96 ticks per quarter) whose one track
// starts `count` notes of key 60, `spacing` ticks apart, and then ends them
// all at the last start: every note-off has the whole list of sounding notes
// of its key before it. Running status keeps it small: 2 bytes and the delta
// per event, so a few million notes fill a file of the largest size read.
inline std::vector<std::uint8_t> repeatedNoteFile (std::size_t count, std::uint32_t spacing)
{
    // The header and the track's chunk header, its length filled in at the end.
    std::vector<std::uint8_t> file { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                     'M', 'T', 'r', 'k', 0, 0, 0, 0 };
    const auto eventsStart = file.size();
    auto event = [&file] (std::uint32_t delta, std::initializer_list<std::uint8_t> bytes)
    {
        int shift = 28;
        while (shift > 0 && (delta >> shift) == 0)
            shift -= 7;
        for (; shift > 0; shift -= 7)
            file.push_back (static_cast<std::uint8_t> (0x80 | ((delta >> shift) & 0x7F)));
        file.push_back (static_cast<std::uint8_t> (delta & 0x7F));
        for (auto b : bytes)
            file.push_back (b);
    };
    event (0, { 0x90, 60, 100 });
    for (std::size_t i = 1; i < count; ++i)
        event (spacing, { 60, 100 });
    for (std::size_t i = 0; i < count; ++i)
        event (0, { 60, 0 });
    event (0, { 0xFF, 0x2F, 0x00 });

    const auto size = static_cast<std::uint32_t> (file.size() - eventsStart);
    for (std::size_t i = 0; i < 4; ++i)
        file[eventsStart - 4 + i] = static_cast<std::uint8_t> (size >> (24 - 8 * i));
    return file;
}
