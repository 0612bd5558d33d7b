/*
 * Builds a format 0 Standard MIDI File for one track into a fixed buffer, then saves it.
 * ByteWriter appends bytes and only flags an overflow instead of writing past the end. writeHeader
 * writes the file header, a track header with a zero length, and the tempo, volume and program
 * events. writeRange then takes StepWriter through the play range, step by step, building delta
 * times. Then finish writes the remaining delta before End of Track, and patchTrackLength fills in
 * the real length last.
 */
#include "files/MidiExport.h"

#include "engine/Playback.h"
#include "engine/SequenceData.h"
#include "files/FileWriting.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

std::string midiFilePath;

namespace
{
// Four 7-bit groups hold at most 2^28 - 1, so any larger delta cannot be written.
constexpr std::uint32_t deltaLimit = 1u << 28;
// The 14-byte MThd chunk plus the 4-byte "MTrk" tag puts the track length at byte 18; track data
// begins after it, at 22.
constexpr std::size_t trackLengthOffset = 18;
constexpr std::size_t headerSize = 22;
// Tempo is microseconds per quarter note: at 120 bpm, 60000000 / 120 = 500000.
constexpr std::uint32_t microsecondsPerMinute = 60000000;
constexpr std::uint32_t slowestTempo = 0xFFFFFF; // the largest tempo value three bytes hold
// Gate levels 0 to 3 cover (level + 1) quarters of a strike; level 3 holds for the whole strike.
constexpr std::uint8_t fullGate = 3;

using NoteSlots = std::array<std::uint8_t, notesPerStep>;

class ByteWriter
{
public:
    // Resetting the size lets an image be reused from the start.
    explicit ByteWriter (MidiFileImage& target) : image (target) { image.size = 0; }

    // Bytes past the buffer are dropped; buildMidiFile checks the flag only at the end.
    void put (std::uint8_t byte)
    {
        if (image.size < image.bytes.size())
            image.bytes[image.size++] = byte;
        else
            overflow = true;
    }

    void put (std::initializer_list<std::uint8_t> bytes)
    {
        for (auto b : bytes)
            put (b);
    }

    void putBigEndian (std::uint32_t value, int byteCount)
    {
        // Most significant byte first: 480 in two bytes gives 0x01 0xE0.
        for (int shift = 8 * (byteCount - 1); shift >= 0; shift -= 8)
            put (static_cast<std::uint8_t> (value >> shift));
    }

    // A delta time as a variable-length quantity of 1 to 4 bytes.
    bool putDelta (std::uint32_t delta)
    {
        if (delta >= deltaLimit)
            return false;

        // Finds the highest non-empty 7-bit group. For delta 200, 200 >> 7 is 1, so 0x81 then 0x48
        // are written. Delta 0 gives the single byte 0x00.
        int shift = 21;
        while (shift > 0 && (delta >> shift) == 0)
            shift -= 7;
        for (; shift > 0; shift -= 7)
            put (static_cast<std::uint8_t> (0x80 | ((delta >> shift) & 0x7F)));
        put (static_cast<std::uint8_t> (delta & 0x7F));
        return true;
    }

    bool overflowed() const { return overflow; }

    void patchTrackLength()
    {
        // Counts every byte after the 22-byte header, End of Track included, so this must run
        // after the last put.
        const auto length = static_cast<std::uint32_t> (image.size - headerSize);
        for (int i = 0; i < 4; ++i)
            image.bytes[trackLengthOffset + i] = static_cast<std::uint8_t> (length >> (8 * (3 - i)));
    }

private:
    MidiFileImage& image;
    bool overflow = false;
};

// Walks the steps of the play range, keeping the running delta time and the
// notes held through following TIE steps.
class StepWriter
{
public:
    StepWriter (ByteWriter& writer, std::uint8_t trackIndex)
        : out (writer),
          track (trackIndex),
          noteOn (static_cast<std::uint8_t> (0x90 | (trackChannel[trackIndex] & 0x0F))),
          used (static_cast<std::uint8_t> (std::max<int> (usedSteps (trackIndex), 1)))
    {
        tied.fill (none);
    }

    bool writeStep (std::uint8_t step, bool lastOfRange)
    {
        const std::uint32_t length = getStepLength (track, step, true);
        // The step after the last used one wraps to step 0. The notes stay held only while the
        // next step is a Tie and the range has not ended.
        const auto next = getStepStatus (track, static_cast<std::uint8_t> ((step + 1) % used));
        const bool endsTie = lastOfRange || next != StepStatus::Tie;

        switch (getStepStatus (track, step))
        {
            case StepStatus::Off:
            case StepStatus::Mute:
                // Silent steps only add their length to the pending delta.
                delta += length;
                break;

            // A skipped step takes no time at all.
            case StepStatus::Skip:
                break;

            case StepStatus::On:
                if (! writeOn (steps[track][step], length, endsTie))
                    return false;
                break;

            case StepStatus::Tie:
                // A Tie extends the held notes. When the tie ends, they are released after all the
                // delta gathered so far, as note-ons of velocity 0.
                delta += length;
                if (endsTie && hasTiedNotes())
                {
                    if (! writeNotes (delta, tied, 0))
                        return false;
                    tied.fill (none);
                    delta = 0;
                }
                break;
        }
        return true;
    }

    bool finish() { return out.putDelta (delta); }

private:
    // The file is one fixed pass: a step plays whatever its probability, and
    // its ratchet writes every strike, each part with the step's gate.
    bool writeOn (const StepRecord& record, std::uint32_t length, bool endsTie)
    {
        NoteSlots notes;
        std::copy (std::begin (record.Note), std::end (record.Note), notes.begin());
        const auto gate = levelOfGate (record.GateTime);
        const std::uint8_t strikes = strikesInStep (record.Ratchet, length);

        for (std::uint8_t part = 0; part < strikes; ++part)
        {
            // Each part runs from the start of one strike to the start of the next.
            const std::uint32_t partLength = strikeStart (length, strikes, static_cast<std::uint8_t> (part + 1))
                                             - strikeStart (length, strikes, part);
            if (! writeNotes (delta, notes, record.Velocity & 0x7F))
                return false;
            // After the note-ons, the time still to account for is the whole part.
            delta = partLength;

            // The last strike of a full-gate step followed by a Tie is not released. Its notes
            // wait in tied, with the part length as the pending delta.
            if (part + 1 == strikes && ! endsTie && gate == fullGate)
            {
                tied = notes;
                return true;
            }

            // For example, a 120-tick part at gate 1 gives 120 * 2 / 4 = 60 ticks of sound, with
            // the other 60 carried to the next event.
            const std::uint32_t gateLength = partLength * (gate + 1u) / 4u;
            if (! writeNotes (gateLength, notes, 0))
                return false;
            delta = partLength - gateLength;
        }
        return true;
    }

    // The notes of the slots in slot order; the first carries the delta, the
    // others follow at once.
    bool writeNotes (std::uint32_t firstDelta, const NoteSlots& notes, std::uint8_t velocity)
    {
        auto pending = firstDelta;
        for (auto note : notes)
        {
            // Empty slots write nothing and leave the delta for the next written note.
            if (note == none)
                continue;
            if (! out.putDelta (pending))
                return false;
            // Each event repeats its status byte; a velocity of 0 serves as a note-off.
            out.put ({ noteOn, static_cast<std::uint8_t> (note & 0x7F), velocity });
            pending = 0;
        }
        return true;
    }

    bool hasTiedNotes() const
    {
        return std::any_of (tied.begin(), tied.end(), [] (std::uint8_t n) { return n != none; });
    }

    ByteWriter& out;
    std::uint8_t track;
    std::uint8_t noteOn;
    std::uint8_t used;
    std::uint32_t delta = 0;
    NoteSlots tied;
};

void writeHeader (ByteWriter& out, std::uint8_t track)
{
    const std::uint8_t channel = trackChannel[track] & 0x0F;
    // A bpm of 0 counts as 1. The result is capped at three bytes: at 3 bpm, 20000000 becomes
    // 0xFFFFFF.
    const auto tempo = std::min<std::uint32_t> (microsecondsPerMinute / std::max<std::uint16_t> (bpm.load(), 1), slowestTempo);

    // Length 6, format 0, one track, then the ticks per quarter note.
    out.put ({ 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1 });
    out.putBigEndian (timeBaseExport, 2);
    // The zero length is replaced by patchTrackLength.
    out.put ({ 'M', 'T', 'r', 'k', 0, 0, 0, 0 });

    // A tempo meta event at delta 0.
    out.put ({ 0, 0xFF, 0x51, 0x03 });
    out.putBigEndian (tempo, 3);
    // Controller 7 sets the channel volume; the next event is the program change.
    out.put ({ 0, static_cast<std::uint8_t> (0xB0 | channel), 7, static_cast<std::uint8_t> (channelVolume[channel] & 0x7F) });
    out.put ({ 0, static_cast<std::uint8_t> (0xC0 | channel), static_cast<std::uint8_t> (channelProgram[channel] & 0x7F) });
}

// The steps first..last, or, when the range wraps (first not below last),
// first to the end of the used blocks and on from step 0 to last. A one-step
// loop therefore exports the whole track rotated; only the final step of the
// walk closes held notes.
bool writeRange (StepWriter& writer, std::uint8_t track)
{
    const int lastUsed = std::max<int> (usedSteps (track), 1) - 1;
    // Loop points past the used steps are moved to the last used step.
    const int first = std::min<int> (loopFirst[track].load(), lastUsed);
    const int last = std::min<int> (loopLast[track].load(), lastUsed);

    auto walk = [&writer, last] (int from, int to, bool finalSegment)
    {
        for (int s = from; s <= to; ++s)
            if (! writer.writeStep (static_cast<std::uint8_t> (s), finalSegment && s == last))
                return false;
        return true;
    };

    // A wrapping range with 16 used steps, first 12 and last 3, walks 12..15, then 0..3. With
    // first and last both 5, it walks 5..15, then 0..5.
    if (first < last)
        return walk (first, last, true);
    return walk (first, lastUsed, false) && walk (0, last, true);
}
} // namespace

bool buildMidiFile (std::uint8_t track, MidiFileImage& image)
{
    if (track >= numTracks)
        return false;

    ByteWriter out (image);
    writeHeader (out, track);

    StepWriter writer (out, track);
    // A walk fails only on a delta too long to write.
    if (! writeRange (writer, track) || ! writer.finish())
        return false;

    // Its delta was written by finish().
    out.put ({ 0xFF, 0x2F, 0x00 });
    // A file that did not fit is refused before its length is patched.
    if (out.overflowed())
        return false;

    out.patchTrackLength();
    return true;
}

std::string midiExportFileName (const LocalTime& time)
{
    char name[64];
    // Two digits of the year: 2031 gives 31.
    std::snprintf (name, sizeof (name), "Velka_%02d%02d%02d_%02d%02d%02d.mid",
                   time.year % 100, time.month, time.day, time.hour, time.minute, time.second);
    return name;
}

bool exportMidiFile()
{
    MidiFileImage image;
    if (! buildMidiFile (actvTrk, image))
        return false;

    // The folder text is UTF-8, so both parts go through pathFromUtf8.
    const auto folder = midiFilePath.empty() ? host().desktopFolder() : midiFilePath;
    const auto path = pathFromUtf8 (folder) / pathFromUtf8 (midiExportFileName (host().localTime()));
    return replaceFileContents (path, image.bytes.data(), image.size);
}
