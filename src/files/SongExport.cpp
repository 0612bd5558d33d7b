/*
 * Builds a format-1 Standard MIDI File from the live sequence. walkPlayRange walks one track's
 * play range once and turns its steps into notes with start and end ticks; buildSongMidiFile takes
 * the longest pass as the song length, writes a tempo track, and has writeTrack repeat each
 * shorter pass until that length. ByteOut collects the bytes, writing MIDI's variable-length
 * numbers and big-endian fields, and closeTrack adds each MTrk header once its length is known.
 */
#include "files/SongExport.h"

#include "engine/Playback.h"
#include "engine/SequenceData.h"
#include "files/FileWriting.h"
#include "files/MidiExport.h"

#include <algorithm>

namespace
{
constexpr std::uint32_t microsecondsPerMinute = 60000000;
// The largest value the three tempo bytes can hold.
constexpr std::uint32_t slowestTempo = 0xFFFFFF;
// The highest gate level: a step at this level lasts its whole length and can join a TIE.
constexpr std::uint8_t fullGate = 3;

struct OpenNote
{
    std::uint8_t pitch;
    std::uint8_t velocity;
    std::uint32_t start;
};

// The steps of the play range in play order: first..last, or, for a range
// that wraps, first to the end of the used steps and on from step 0.
std::vector<std::uint8_t> rangeOrder (std::uint8_t track)
{
    // At least step 0 is used even on an empty track, and both range ends are clamped to the used
    // steps. Example: 16 used steps, first 12, last 3 gives 12, 13, 14, 15, 0, 1, 2, 3.
    const int lastUsed = std::max<int> (usedSteps (track), 1) - 1;
    const int first = std::min<int> (loopFirst[track].load(), lastUsed);
    const int last = std::min<int> (loopLast[track].load(), lastUsed);

    std::vector<std::uint8_t> order;
    for (int s = first; s <= (first <= last ? last : lastUsed); ++s)
        order.push_back (static_cast<std::uint8_t> (s));
    if (first > last)
        for (int s = 0; s <= last; ++s)
            order.push_back (static_cast<std::uint8_t> (s));
    return order;
}

class ByteOut
{
public:
    void put (std::initializer_list<std::uint8_t> more) { bytes.insert (bytes.end(), more); }

    void putBigEndian (std::uint32_t value, int count)
    {
        for (int shift = 8 * (count - 1); shift >= 0; shift -= 8)
            bytes.push_back (static_cast<std::uint8_t> (value >> shift));
    }

    // Seven bits per byte, most significant first, with the top bit set on all but the last.
    // Example: 200 gives 0x81 then 0x48. The shift starts at 21, so at most four bytes come out.
    void putNumber (std::uint32_t value)
    {
        int shift = 21;
        while (shift > 0 && (value >> shift) == 0)
            shift -= 7;
        for (; shift > 0; shift -= 7)
            bytes.push_back (static_cast<std::uint8_t> (0x80 | ((value >> shift) & 0x7F)));
        bytes.push_back (static_cast<std::uint8_t> (value & 0x7F));
    }

    void putText (std::uint8_t metaType, const std::string& text)
    {
        put ({ 0, 0xFF, metaType });
        putNumber (static_cast<std::uint32_t> (text.size()));
        bytes.insert (bytes.end(), text.begin(), text.end());
    }

    // Wraps what was put since `start` in an MTrk chunk header.
    void closeTrack (std::size_t start)
    {
        const auto length = static_cast<std::uint32_t> (bytes.size() - start);
        ByteOut header;
        header.put ({ 'M', 'T', 'r', 'k' });
        header.putBigEndian (length, 4);
        bytes.insert (bytes.begin() + static_cast<std::ptrdiff_t> (start), header.bytes.begin(), header.bytes.end());
    }

    std::vector<std::uint8_t> bytes;
};

struct NoteEvent
{
    std::uint32_t tick;
    bool on;
    std::uint8_t pitch;
    std::uint8_t velocity;
};

// Requires a pass of non-zero length, or the loop over offsets would never end. Each track starts
// at tick 0 with its name, the channel's volume as controller 7, and the channel's program.
void writeTrack (ByteOut& out, std::uint8_t track, const TrackPass& pass, std::uint32_t songLength)
{
    const std::uint8_t channel = trackChannel[track] & 0x0F;
    const auto start = out.bytes.size();
    out.putText (0x03, "Track " + std::to_string (track + 1));
    out.put ({ 0, static_cast<std::uint8_t> (0xB0 | channel), 7, static_cast<std::uint8_t> (channelVolume[channel] & 0x7F) });
    out.put ({ 0, static_cast<std::uint8_t> (0xC0 | channel), static_cast<std::uint8_t> (channelProgram[channel] & 0x7F) });

    // The passes one after the other, the last cut at the song's end.
    std::vector<NoteEvent> events;
    // Example: a 1024-tick pass in a 1536-tick song runs at offsets 0 and 1024; in the second run
    // notes starting at 1536 or later are dropped and ends are cut to 1536.
    for (std::uint32_t offset = 0; offset < songLength; offset += pass.length)
        for (const auto& note : pass.notes)
        {
            if (offset + note.start >= songLength)
                continue;
            events.push_back ({ offset + note.start, true, note.pitch, note.velocity });
            events.push_back ({ std::min (offset + note.end, songLength), false, note.pitch, 0 });
        }
    // At the same tick a note ends before the next one starts.
    std::stable_sort (events.begin(), events.end(), [] (const NoteEvent& a, const NoteEvent& b)
                      { return a.tick != b.tick ? a.tick < b.tick : (! a.on && b.on); });

    std::uint32_t now = 0;
    for (const auto& e : events)
    {
        out.putNumber (e.tick - now);
        // A note-off is written as a note-on with velocity 0. Each event gives its status byte in
        // full; running status is not used.
        out.put ({ static_cast<std::uint8_t> (0x90 | channel), e.pitch, e.velocity });
        now = e.tick;
    }
    // The end of track is placed at the song's length, so every track ends on the same tick.
    out.putNumber (songLength - now);
    out.put ({ 0xFF, 0x2F, 0x00 });
    out.closeTrack (start);
}
} // namespace

TrackPass walkPlayRange (std::uint8_t track)
{
    TrackPass pass;
    if (track >= numTracks)
        return pass;

    const auto order = rangeOrder (track);
    std::vector<OpenNote> tied;
    std::uint32_t now = 0;

    for (std::size_t i = 0; i < order.size(); ++i)
    {
        const auto step = order[i];
        const std::uint32_t length = getStepLength (track, step, true);
        // A step ends a TIE chain when it is the last step of the range or the next step is not a
        // TIE.
        const bool endsTie = i + 1 == order.size() || getStepStatus (track, order[i + 1]) != StepStatus::Tie;
        const auto& record = steps[track][step];

        switch (getStepStatus (track, step))
        {
            case StepStatus::Off:
            case StepStatus::Mute:
                now += length;
                break;

            // A skipped step takes no time at all, unlike an off or muted one.
            case StepStatus::Skip:
                break;

            case StepStatus::On:
            {
                const auto gate = levelOfGate (record.GateTime);
                const auto velocity = static_cast<std::uint8_t> (record.Velocity & 0x7F);
                // The strike boundaries come from strikeStart, so each part's length is the gap
                // between two boundaries, and any rounding lands inside the step.
                const auto strikes = strikesInStep (record.Ratchet, length);
                for (std::uint8_t part = 0; part < strikes; ++part)
                {
                    const auto begin = now + strikeStart (length, strikes, part);
                    const auto partLength = strikeStart (length, strikes, static_cast<std::uint8_t> (part + 1)) - strikeStart (length, strikes, part);
                    // Only the last strike of a full-gate step that a TIE follows is held open;
                    // the TIE step that ends the chain closes it.
                    const bool holds = part + 1 == strikes && ! endsTie && gate == fullGate;
                    // The gate level sets the share of each part that sounds: level 0 gives a
                    // quarter, level 3 all of it.
                    const auto end = begin + partLength * (gate + 1u) / 4u;
                    for (auto note : record.Note)
                    {
                        // Empty note slots and a velocity of 0 produce no note.
                        if (note == none || velocity == 0)
                            continue;
                        if (holds)
                            tied.push_back ({ static_cast<std::uint8_t> (note & 0x7F), velocity, begin });
                        else if (end > begin)
                            pass.notes.push_back ({ begin, end, static_cast<std::uint8_t> (note & 0x7F), velocity });
                    }
                }
                now += length;
                break;
            }

            case StepStatus::Tie:
                now += length;
                if (endsTie)
                {
                    for (const auto& held : tied)
                        pass.notes.push_back ({ held.start, now, held.pitch, held.velocity });
                    tied.clear();
                }
                break;
        }
    }
    pass.length = now;
    return pass;
}

std::vector<std::uint8_t> buildSongMidiFile()
{
    TrackPass passes[numTracks];
    std::uint32_t songLength = 0;
    int exported = 0;
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        passes[t] = walkPlayRange (t);
        // Tracks with no notes, or whose pass takes no time, are left out of the file and do not
        // count toward the song's length.
        if (passes[t].notes.empty() || passes[t].length == 0)
            continue;
        songLength = std::max (songLength, passes[t].length);
        ++exported;
    }

    ByteOut out;
    // The header chunk: length 6, format 1, then the track count, the tempo track included, and
    // the ticks per quarter note.
    out.put ({ 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1 });
    out.putBigEndian (static_cast<std::uint32_t> (exported + 1), 2);
    out.putBigEndian (timeBaseExport, 2);

    const auto tempoStart = out.bytes.size();
    // Microseconds per quarter note, e.g. 120 bpm gives 500000; a tempo of 0 is read as 1.
    const auto tempo = std::min<std::uint32_t> (microsecondsPerMinute / std::max<std::uint16_t> (bpm.load(), 1), slowestTempo);
    out.put ({ 0, 0xFF, 0x51, 0x03 });
    out.putBigEndian (tempo, 3);
    // The tempo track ends at the song's length too.
    out.putNumber (songLength);
    out.put ({ 0xFF, 0x2F, 0x00 });
    out.closeTrack (tempoStart);

    for (std::uint8_t t = 0; t < numTracks; ++t)
        if (! passes[t].notes.empty() && passes[t].length != 0)
            writeTrack (out, t, passes[t], songLength);
    return out.bytes;
}

std::string songExportFileName (const LocalTime& time)
{
    auto name = midiExportFileName (time);
    // Assumes midiExportFileName ends in ".mid" and puts "_song" just before it.
    name.insert (name.size() - std::string (".mid").size(), "_song");
    return name;
}

bool exportSongTo (const std::filesystem::path& path)
{
    const auto bytes = buildSongMidiFile();
    return replaceFileContents (path, bytes.data(), bytes.size());
}

bool exportSong (std::filesystem::path* written)
{
    // An empty midiFilePath means the host's desktop folder.
    const auto folder = midiFilePath.empty() ? host().desktopFolder() : midiFilePath;
    const auto path = pathFromUtf8 (folder) / pathFromUtf8 (songExportFileName (host().localTime()));
    // The path is handed back before writing, so the caller gets it even when writing fails.
    if (written != nullptr)
        *written = path;
    return exportSongTo (path);
}
