#include "files/RecoveryCopies.h"

#include "files/FileWriting.h"
#include "files/SequenceCompanion.h"

#include <array>

namespace
{
constexpr std::array<char, 4> trailerMagic { 'V', 'L', 'K', 'R' };
constexpr std::size_t lengthBytes = 8;
constexpr std::size_t checksumBytes = 4;
constexpr std::size_t trailerSize = trailerMagic.size() + lengthBytes + checksumBytes;

void appendWord (std::string& out, std::uint64_t word, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; ++i)
        out.push_back (static_cast<char> ((word >> (8 * i)) & 0xFF));
}

std::uint64_t wordAt (const std::string& in, std::size_t at, std::size_t bytes)
{
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        word |= static_cast<std::uint64_t> (static_cast<std::uint8_t> (in[at + i])) << (8 * i);
    return word;
}

std::uint32_t checksumOf (const std::string& bytes, std::size_t size)
{
    return fnv1a (reinterpret_cast<const std::uint8_t*> (bytes.data()), size);
}
} // namespace

std::string sealCopy (const std::string& bytes)
{
    auto sealed = bytes;
    sealed.reserve (bytes.size() + trailerSize);
    sealed.append (trailerMagic.data(), trailerMagic.size());
    appendWord (sealed, bytes.size(), lengthBytes);
    appendWord (sealed, checksumOf (bytes, bytes.size()), checksumBytes);
    return sealed;
}

std::optional<std::string> unsealCopy (const std::string& copy)
{
    if (copy.size() < trailerSize)
        return std::nullopt;
    const auto size = copy.size() - trailerSize;
    const bool whole = copy.compare (size, trailerMagic.size(), trailerMagic.data(), trailerMagic.size()) == 0
                    && wordAt (copy, size + trailerMagic.size(), lengthBytes) == size
                    && wordAt (copy, size + trailerMagic.size() + lengthBytes, checksumBytes) == checksumOf (copy, size);
    if (! whole)
        return std::nullopt;
    return copy.substr (0, size);
}

RecoveryCopies::RecoveryCopies (std::filesystem::path f, std::vector<SavedFile> files) : folder (std::move (f))
{
    for (auto& file : files)
    {
        const auto now = fingerprintOf (file);
        tracked.push_back ({ std::move (file), now, now });
    }
}

std::string RecoveryCopies::fingerprintOf (const SavedFile& file) const
{
    return file.fingerprint ? file.fingerprint() : file.contents();
}

void RecoveryCopies::pass (double now)
{
    if (lastLook >= 0.0 && now - lastLook < lookPeriod)
        return;
    lastLook = now;
    for (auto& t : tracked)
        look (t, now);
}

void RecoveryCopies::look (Tracked& t, double now)
{
    const auto current = fingerprintOf (t.file);
    const bool stillSinceLastLook = current == t.seen;
    t.seen = current;

    if (current == t.written)
    {
        t.changedSince = -1.0;
        return;
    }
    if (t.changedSince < 0.0)
        t.changedSince = now;
    if (! stillSinceLastLook && now - t.changedSince < longestDelay)
        return;

    const auto sealed = sealCopy (t.file.fingerprint ? t.file.contents() : current);
    const auto copy = folder / (t.file.name + recoveryCopySuffix);
    if (replaceFileContents (copy, reinterpret_cast<const std::uint8_t*> (sealed.data()), sealed.size(), MissingFolder::make))
    {
        // Taking the contents may have settled more of them (the settings
        // take the plug-ins' states along): the copy holds that.
        t.written = t.file.fingerprint ? fingerprintOf (t.file) : current;
        t.seen = t.written;
        t.changedSince = -1.0;
        t.failureReported = false;
        return;
    }
    if (! t.failureReported && onWriteFailed)
        onWriteFailed (t.file.name, lastWriteFailure());
    t.failureReported = true;
}
