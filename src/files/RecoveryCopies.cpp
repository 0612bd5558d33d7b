/*
 * Keeps recovery copies of a set of files in one folder, each sealed with a label and a trailer
 * that shows whether it was written whole. sealCopy appends the label, then magic, length and
 * checksum; unsealCopy and labelOfCopy hand back their parts only when the trailer checks out.
 * RecoveryCopies::pass is called again and again with the current time; it looks at the files at
 * most once per lookPeriod and writes the changed ones once a change has settled or has waited
 * longestDelay.
 */
#include "files/RecoveryCopies.h"

#include "files/FileWriting.h"
#include "files/SequenceCompanion.h"

#include <array>

namespace
{
constexpr std::array<char, 4> trailerMagic { 'V', 'L', 'K', 'R' };
constexpr std::size_t lengthBytes = 8;
constexpr std::size_t checksumBytes = 4;
// Magic, the length of the file's bytes in 8 little-endian bytes, then a 4-byte checksum.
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

// The length of the file's bytes in a whole copy.
std::optional<std::size_t> bytesInCopy (const std::string& copy)
{
    if (copy.size() < trailerSize)
        return std::nullopt;
    // A copy holds the file's bytes, then the label, then the trailer; the checksum covers bytes
    // and label together, so a torn or altered copy fails.
    const auto sealedSize = copy.size() - trailerSize;
    const auto size = wordAt (copy, sealedSize + trailerMagic.size(), lengthBytes);
    const bool whole = copy.compare (sealedSize, trailerMagic.size(), trailerMagic.data(), trailerMagic.size()) == 0
                    && size <= sealedSize
                    && wordAt (copy, sealedSize + trailerMagic.size() + lengthBytes, checksumBytes) == checksumOf (copy, sealedSize);
    if (! whole)
        return std::nullopt;
    return static_cast<std::size_t> (size);
}
} // namespace

std::string sealCopy (const std::string& bytes, const std::string& label)
{
    auto sealed = bytes + label;
    // Bytes of 10 and a label of 3 give a copy of 13 + 16 = 29 bytes.
    sealed.reserve (sealed.size() + trailerSize);
    const auto checksum = checksumOf (sealed, sealed.size());
    sealed.append (trailerMagic.data(), trailerMagic.size());
    appendWord (sealed, bytes.size(), lengthBytes);
    appendWord (sealed, checksum, checksumBytes);
    return sealed;
}

std::optional<std::string> unsealCopy (const std::string& copy)
{
    const auto size = bytesInCopy (copy);
    if (! size)
        return std::nullopt;
    return copy.substr (0, *size);
}

std::optional<std::string> labelOfCopy (const std::string& copy)
{
    const auto size = bytesInCopy (copy);
    if (! size)
        return std::nullopt;
    return copy.substr (*size, copy.size() - trailerSize - *size);
}

RecoveryCopies::RecoveryCopies (std::filesystem::path f, std::vector<SavedFile> files) : folder (std::move (f))
{
    for (auto& file : files)
    {
        const auto now = fingerprintOf (file);
        // written and seen start at the current state, so a file gets no copy until it changes.
        tracked.push_back ({ std::move (file), now, now });
    }
}

std::string RecoveryCopies::fingerprintOf (const SavedFile& file) const
{
    return file.fingerprint ? file.fingerprint() : file.contents();
}

void RecoveryCopies::pass (double now)
{
    // lastLook below 0 means no look so far, so the first call always looks.
    if (lastLook >= 0.0 && now - lastLook < lookPeriod)
        return;
    lastLook = now;
    bool due = false;
    std::vector<Tracked*> changed;
    for (auto& t : tracked)
        if (look (t, now, due))
            changed.push_back (&t);
    // Nothing is written until at least one file is due; then every changed file is written in the
    // same pass.
    if (! due)
        return;
    for (auto* t : changed)
        write (*t);
}

bool RecoveryCopies::look (Tracked& t, double now, bool& due)
{
    const auto current = fingerprintOf (t.file);
    const bool stillSinceLastLook = current == t.seen;
    t.seen = current;

    if (current == t.written)
    {
        t.changedSince = -1.0;
        return false;
    }
    if (t.changedSince < 0.0)
        t.changedSince = now;
    // A change is due once it stayed the same between two looks, or once it has waited
    // longestDelay since it was first seen.
    due = due || stillSinceLastLook || now - t.changedSince >= longestDelay;
    return true;
}

void RecoveryCopies::write (Tracked& t)
{
    // The label is asked after the contents were taken: it then cannot name
    // a moment before them.
    const auto contents = t.file.contents();
    const auto sealed = sealCopy (contents, label ? label() : std::string());
    const auto copy = folder / (t.file.name + recoveryCopySuffix);
    if (replaceFileContents (copy, reinterpret_cast<const std::uint8_t*> (sealed.data()), sealed.size(), MissingFolder::make))
    {
        // Taking the contents may have settled more of them (the settings
        // take the plug-ins' states along): the copy holds that.
        t.written = t.file.fingerprint ? fingerprintOf (t.file) : contents;
        t.seen = t.written;
        t.changedSince = -1.0;
        t.failureReported = false;
        return;
    }
    // On failure written stays as it was, so the file still counts as changed and is written again
    // on a later due pass; the failure is reported once, until a write succeeds.
    if (! t.failureReported && onWriteFailed)
        onWriteFailed (t.file.name, lastWriteFailure());
    t.failureReported = true;
}
