/*
 * Parses one OSC message from a raw datagram with a reader that walks four-byte-aligned fields,
 * checking each against the datagram's size. readOscMessage reads the address and then the type
 * tag string, and hands each tag to readArgument. It fails as a whole if a field runs past the
 * end, a tag is unknown or bytes are left over.
 */
#include "session/OscDatagram.h"

#include <cstdint>
#include <cstring>

namespace
{
// The fields of a datagram in order; every field starts on a multiple of
// four bytes.
class FieldReader
{
public:
    FieldReader (const char* d, int s) : data (d), size (s) {}

    bool atEnd() const { return at == size; }

    // A string ends with a NUL and is padded with NULs to a multiple of four.
    bool string (juce::String& out)
    {
        const auto* start = data + at;
        // memchr searches only the remaining bytes, so an unterminated string fails instead of
        // running past the end.
        const auto* end = static_cast<const char*> (std::memchr (start, 0, static_cast<std::size_t> (size - at)));
        if (end == nullptr)
            return false;
        const auto length = static_cast<int> (end - start);
        out = juce::String::fromUTF8 (start, length);
        // The NUL is counted and the total rounded up to four. A 3-byte string takes 4 bytes,
        // while a 4-byte one takes 8 because its NUL needs a fifth.
        return skip ((length / 4 + 1) * 4);
    }

    // Big-endian.
    bool word (std::uint32_t& out)
    {
        if (size - at < 4)
            return false;
        const auto* b = reinterpret_cast<const std::uint8_t*> (data + at);
        out = (std::uint32_t { b[0] } << 24) | (std::uint32_t { b[1] } << 16) | (std::uint32_t { b[2] } << 8) | b[3];
        at += 4;
        return true;
    }

    // A length, then as many bytes, padded to a multiple of four.
    bool blob (juce::MemoryBlock& out)
    {
        std::uint32_t length = 0;
        // The length is checked against the bytes left before copying, and skip checks the
        // padding. A 5-byte blob skips 8 bytes.
        if (! word (length) || length > static_cast<std::uint32_t> (size - at))
            return false;
        out = juce::MemoryBlock (data + at, length);
        return skip (static_cast<int> ((length + 3) / 4 * 4));
    }

private:
    bool skip (int bytes)
    {
        if (bytes > size - at)
            return false;
        at += bytes;
        return true;
    }

    const char* data;
    int size;
    int at = 0;
};

bool readArgument (FieldReader& reader, juce::juce_wchar type, juce::OSCMessage& message)
{
    std::uint32_t word = 0;
    juce::String text;
    juce::MemoryBlock blob;
    switch (type)
    {
        case 'i':
            if (! reader.word (word))
                return false;
            message.addInt32 (static_cast<std::int32_t> (word));
            return true;
        case 'f':
        {
            if (! reader.word (word))
                return false;
            float value = 0.0f;
            // memcpy moves the bits assembled from big-endian order into a float without
            // reinterpreting pointers.
            std::memcpy (&value, &word, sizeof value);
            message.addFloat32 (value);
            return true;
        }
        case 's':
            if (! reader.string (text))
                return false;
            message.addString (text);
            return true;
        case 'b':
            if (! reader.blob (blob))
                return false;
            message.addBlob (std::move (blob));
            return true;
        default:
            return false;
    }
}
} // namespace

std::optional<juce::OSCMessage> readOscMessage (const char* data, int size)
{
    // An OSC datagram's length is a multiple of four, so other sizes are refused at once. A bundle
    // fails the leading '/' check.
    if (data == nullptr || size <= 0 || size % 4 != 0)
        return std::nullopt;
    FieldReader reader (data, size);
    juce::String address;
    if (! reader.string (address) || ! address.startsWithChar ('/'))
        return std::nullopt;
    try
    {
        juce::OSCMessage message { juce::OSCAddressPattern (address) };
        // A message without a type tag string carries no arguments.
        if (reader.atEnd())
            return message;
        juce::String types;
        if (! reader.string (types) || ! types.startsWithChar (','))
            return std::nullopt;
        // Tags are read after the leading comma, so a lone comma reads no arguments.
        for (auto type = types.getCharPointer() + 1; ! type.isEmpty(); ++type)
            if (! readArgument (reader, *type, message))
                return std::nullopt;
        if (! reader.atEnd())
            return std::nullopt;
        return message;
    }
    catch (const juce::OSCFormatError&)
    {
        // A format error thrown by JUCE while building the message is returned as null.
        return std::nullopt;
    }
}
