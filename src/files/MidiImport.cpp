/*
 * Turns one track chunk of a read MIDI file into the steps and properties of one sequencer track,
 * and keeps what is needed to take that back. notesOf pairs each note-off with the earliest
 * sounding note of its channel and pitch, and stops taking notes at the first one that would land
 * past the last step. chooseGrid then picks the track's own step time, or the coarsest finer one
 * on which every start lies within a quarter step. layNotes lays the notes onto steps with chords,
 * ties and a length, and recordOf turns each laid step into a StepRecord. importMidiContents
 * writes these along with channel, program and volume, and keeps a before-and-after snapshot in
 * one slot that undoMidiImport restores from while the track still matches the after state.
 */
#include "files/MidiImport.h"

#include "controller/entry/StepEntry.h"
#include "engine/Playback.h"
#include "engine/SequenceData.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace
{
// Kinds are compared against the high nibble of a status byte; the low nibble is the channel.
constexpr std::uint8_t noteOnKind = 0x90;
constexpr std::uint8_t noteOffKind = 0x80;
constexpr std::uint8_t controlKind = 0xB0;
constexpr std::uint8_t programKind = 0xC0;
constexpr std::uint8_t volumeController = 7;
// The index into gateLevels used for notes of a step and a half or more: by gateLevelFor's rule,
// level 3 plays four quarters, the whole step.
constexpr std::uint8_t fullGateLevel = 3;

std::uint8_t kindOf (std::uint8_t status) { return status & 0xF0; }
std::uint8_t channelOf (std::uint8_t status) { return status & 0x0F; }
// A note-on with velocity 0 ends a note, so isNoteOn refuses it and isNoteOff takes it.
bool isNoteOn (const MidiChannelEvent& e) { return kindOf (e.status) == noteOnKind && e.data2 != 0; }
bool isNoteOff (const MidiChannelEvent& e) { return kindOf (e.status) == noteOffKind || (kindOf (e.status) == noteOnKind && e.data2 == 0); }

// One paired note: start and length in file ticks, channel 0..15.
struct FileNote
{
    std::uint64_t start;
    std::uint64_t length;
    std::uint8_t pitch;
    std::uint8_t velocity;
    std::uint8_t channel;
};

// The notes sounding at a moment of a track chunk, per channel and pitch,
// earliest first: a note-off ends the earliest. Each key keeps every note
// it ever started and the position of its earliest still sounding, so both
// a start and an end cost the same however many notes the key has.
class SoundingNotes
{
public:
    // The index refers to FileNotes::notes; these vectors are only ever appended to, so positions
    // stay valid for the whole scan.
    void start (std::size_t key, std::size_t note)
    {
        started[key].push_back (note);
        ++count;
    }

    // The note a note-off of `key` ends, if one sounds.
    std::optional<std::size_t> end (std::size_t key)
    {
        // Advancing firstSounding ends the earliest note of the key; a note-off with no sounding
        // note of its key returns nothing and is ignored.
        auto& next = firstSounding[key];
        if (next == started[key].size())
            return std::nullopt;
        --count;
        return started[key][next++];
    }

    bool anySounding() const { return count > 0; }

    template <typename Visit>
    void forEachSounding (Visit&& visit) const
    {
        for (std::size_t key = 0; key < started.size(); ++key)
            for (auto i = firstSounding[key]; i < started[key].size(); ++i)
                visit (started[key][i]);
    }

private:
    // Indexed by channel * 128 + pitch, as keyOf builds it.
    std::array<std::vector<std::size_t>, 16 * 128> started;
    std::array<std::size_t, 16 * 128> firstSounding {};
    std::size_t count = 0;
};

std::size_t keyOf (const MidiChannelEvent& e) { return channelOf (e.status) * 128u + e.data1; }

struct FileNotes
{
    std::vector<FileNote> notes;
    // The notes from the first that no grid has a step for: only counted.
    int leftOut = 0;
};

// The notes of a track chunk, each note-off ending the earliest sounding note
// of its channel and pitch; a note still sounding ends with the track.
// `placeable` tells whether a note starting at a tick can still find a step.
// The first note that cannot cuts the import short: from there no note is
// taken, only the ends of those still sounding are looked for.
template <typename Placeable>
FileNotes notesOf (const MidiFileTrack& track, Placeable&& placeable)
{
    FileNotes found;
    SoundingNotes sounding;
    // cut stays at end() while every note-on found a step; afterwards it points at the first
    // note-on that did not.
    auto cut = track.events.end();
    for (auto e = track.events.begin(); e != track.events.end(); ++e)
    {
        // After the cut, note-ons are no longer started, but every event still reaches the
        // note-off check below.
        if (cut == track.events.end() && isNoteOn (*e))
        {
            if (placeable (e->tick))
            {
                sounding.start (keyOf (*e), found.notes.size());
                // A started note has length 0 until its note-off or the track's end sets it.
                found.notes.push_back ({ e->tick, 0, e->data1, e->data2, channelOf (e->status) });
                continue;
            }
            cut = e;
        }
        // Once cut and nothing sounds, no later event can end a kept note, so the scan stops.
        if (cut != track.events.end() && ! sounding.anySounding())
            break;
        if (! isNoteOff (*e))
            continue;
        if (const auto index = sounding.end (keyOf (*e)))
        {
            auto& note = found.notes[*index];
            note.length = e->tick - note.start;
        }
    }
    // Notes never ended last until the track's end; an end before the start gives length 0 instead
    // of wrapping around.
    sounding.forEachSounding ([&found, &track] (std::size_t index)
    {
        auto& note = found.notes[index];
        note.length = std::max (track.endTick, note.start) - note.start;
    });
    // This counts the cutting note-on and every later one; with no cut, cut is end() and the count
    // is 0.
    found.leftOut = static_cast<int> (std::count_if (cut, track.events.end(), isNoteOn));
    return found;
}

// A step grid: a step time and whether it is a triplet. Positions are
// compared in whole numbers: a tick t lies at t * scale / span steps.
struct Grid
{
    std::uint8_t stepTime;
    std::uint8_t triplet;

    // A step is span / scale ticks, so scale 12 makes a triplet step two thirds of the straight
    // step of the same step time.
    std::uint64_t scale() const { return triplet != 0 ? 12 : 8; }
    std::uint64_t span (std::uint16_t division) const { return std::uint64_t { stepTimeUnits[stepTime] } * division; }

    std::uint64_t nearestStep (std::uint64_t tick, std::uint16_t division) const
    {
        const auto den = span (division);
        // Rounds tick * scale / span to the nearest step, halves up: with span 960 and scale 8,
        // tick 150 gives (2400 + 960) / 1920 = 1.
        return (2 * tick * scale() + den) / (2 * den);
    }

    // Whether the tick lies within a quarter of a step of its nearest step.
    bool holds (std::uint64_t tick, std::uint16_t division) const
    {
        const auto num = tick * scale();
        const auto den = span (division);
        const auto on = nearestStep (tick, division) * den;
        const auto distance = num > on ? num - on : on - num;
        // Both sides are scaled by span, so a quarter step is den / 4: tick 150 above lies 1200 -
        // 960 = 240 from step 1, and 4 * 240 <= 960 holds exactly at the limit.
        return 4 * distance <= den;
    }

    bool operator== (const Grid&) const = default;
};

// The grids a file may ask for, coarsest first.
constexpr std::array<Grid, 8> finerGrids { { { 2, 0 }, { 2, 1 }, { 3, 0 }, { 3, 1 }, { 4, 0 }, { 4, 1 }, { 5, 0 }, { 5, 1 } } };
// The fallback when no grid holds every start; notes then move by more than a quarter step.
constexpr Grid finestStraightGrid { 5, 0 };

// Of the grids an import may choose, the one of the longest steps: a note
// that finds no step on it finds none on any other.
Grid coarsestChoice (Grid own)
{
    // Compares step lengths span / scale without dividing: the division factor cancels, leaving
    // units(a) * scale(b) < units(b) * scale(a).
    auto shorter = [] (Grid a, Grid b) { return stepTimeUnits[a.stepTime] * b.scale() < stepTimeUnits[b.stepTime] * a.scale(); };
    // When own ties with the longest finer grid, std::max returns own.
    return std::max (own, *std::max_element (finerGrids.begin(), finerGrids.end(), shorter), shorter);
}

std::string gridName (Grid grid)
{
    return std::string (stepTimeNames[grid.stepTime]) + (grid.triplet != 0 ? " triplet" : "");
}

// One step while notes are laid on it: up to notesPerStep distinct pitches, with the loudest
// velocity and the longest length of any note that landed there.
struct LaidStep
{
    std::array<std::uint8_t, notesPerStep> notes;
    int count = 0;
    std::uint8_t velocity = 0;
    std::uint64_t longest = 0; // in units where a step is `span`
    bool tie = false;

    // Unused slots hold none, and recordOf copies every slot, so empty ones reach the record as
    // none.
    LaidStep() { notes.fill (none); }
};

struct Layout
{
    std::array<LaidStep, numSteps> steps;
    // Stays at least 1 even without notes; layNotes clamps it to 1..numSteps.
    int stepCount = 1;
    int placed = 0;
    int droppedOnFullSteps = 0;
    int droppedBeyondEnd = 0;
};

Layout layNotes (const std::vector<FileNote>& notes, std::uint64_t endTick, Grid grid, std::uint16_t division)
{
    Layout layout;
    const auto den = grid.span (division);
    int lastUsed = -1;

    for (const auto& note : notes)
    {
        // Notes are laid in file order, so when a step fills, the later notes aimed at it are the
        // ones dropped.
        const auto index = grid.nearestStep (note.start, division);
        if (index >= numSteps)
        {
            ++layout.droppedBeyondEnd;
            continue;
        }
        auto& step = layout.steps[index];
        // A second note of a pitch already on the step is merged: it is counted neither as placed
        // nor as dropped, but its velocity and length still count.
        const auto slot = std::find (step.notes.begin(), step.notes.begin() + step.count, note.pitch);
        if (slot == step.notes.begin() + step.count)
        {
            if (step.count == notesPerStep)
            {
                ++layout.droppedOnFullSteps;
                continue;
            }
            step.notes[static_cast<std::size_t> (step.count++)] = note.pitch;
            ++layout.placed;
        }
        step.velocity = std::max (step.velocity, note.velocity);
        // longest is kept in the scaled units of nearestStep, so comparing it with den compares
        // lengths in steps.
        step.longest = std::max (step.longest, note.length * grid.scale());
        lastUsed = std::max (lastUsed, static_cast<int> (index));
        // Only notes that were laid extend the end; dropped ones have already continued.
        endTick = std::max (endTick, note.start + note.length);
    }

    // A note of a step and a half or more holds on through TIE steps, as far
    // as the steps after it have no notes of their own.
    for (int s = 0; s < numSteps; ++s)
    {
        auto& step = layout.steps[static_cast<std::size_t> (s)];
        // Under one and a half steps, the gate of the note's own step covers it.
        if (step.count == 0 || 2 * step.longest < 3 * den)
            continue;
        // The length in whole steps, halves up: longest 2496 with den 960 gives (4992 + 960) /
        // 1920 = 3, so steps s+1 and s+2 become ties.
        const auto span = (2 * step.longest + den) / (2 * den);
        // A tie step keeps count 0, so it never starts ties of its own when the outer loop reaches
        // it.
        for (std::uint64_t k = 1; k < span && s + k < numSteps && layout.steps[s + k].count == 0; ++k)
        {
            layout.steps[s + k].tie = true;
            lastUsed = std::max (lastUsed, static_cast<int> (s + k));
        }
    }

    // The music ends at the last note's end or the track's end, whichever is
    // later; an end within a quarter step after a step boundary counts as on it.
    const auto endNum = endTick * grid.scale();
    // With den 960, an end of 10 * 960 + 200 gives 10 steps, since 800 <= 960; a remainder of 300
    // gives 11.
    const auto endSteps = endNum / den + (4 * (endNum % den) > den ? 1 : 0);
    // Every used or tied step stays inside the count, even when the track ends earlier.
    layout.stepCount = static_cast<int> (std::clamp<std::uint64_t> (std::max<std::uint64_t> (endSteps, static_cast<std::uint64_t> (lastUsed + 1)), 1, numSteps));
    return layout;
}

// The gate level nearest the longest note: level L plays (L + 1) quarters of a step.
std::uint8_t gateLevelFor (const LaidStep& step, std::uint64_t den)
{
    if (2 * step.longest >= 3 * den)
        return fullGateLevel;
    // Rounds 4 * longest / den, halves up: a note of 0.6 of a step gives 2.4, so 2 quarters and
    // level 1; a zero-length note still gets level 0, one quarter.
    const auto quarters = (8 * step.longest + den) / (2 * den);
    return static_cast<std::uint8_t> (std::clamp<std::uint64_t> (quarters, 1, 4) - 1);
}

StepRecord recordOf (const LaidStep& laid, std::uint8_t index, std::uint64_t den)
{
    // A step with neither notes nor a tie stays as makeDefaultStep builds it for this index.
    auto record = makeDefaultStep (index);
    if (laid.count > 0)
    {
        // Every slot is sorted, the empty ones holding none included.
        std::array<std::uint8_t, notesPerStep> sorted = laid.notes;
        std::sort (sorted.begin(), sorted.end());
        std::copy (sorted.begin(), sorted.end(), std::begin (record.Note));
        record.Velocity = laid.velocity;
        record.GateTime = gateLevels[gateLevelFor (laid, den)];
    }
    else if (laid.tie)
    {
        record.MuteTie = muteTieTie;
    }
    return record;
}

// Everything of a track that an import changes.
struct TrackState
{
    StepRecord steps[numSteps];
    TrackProp props;
    std::uint8_t channel;
    std::uint8_t volume;  // of `channel`
    std::uint8_t program; // of `channel`

    static TrackState of (std::uint8_t track)
    {
        // Volume and program are those of the channel the track is on at that moment, so changing
        // that channel's settings also counts as an edit.
        TrackState state {};
        std::memcpy (state.steps, ::steps[track], sizeof (state.steps));
        state.props = trackProps[track];
        state.channel = trackChannel[track];
        state.volume = channelVolume[state.channel & 0x0F];
        state.program = channelProgram[state.channel & 0x0F];
        return state;
    }

    bool operator== (const TrackState& other) const
    {
        // Steps and properties are compared byte by byte, so a change to any of their bytes makes
        // the states differ.
        return std::memcmp (steps, other.steps, sizeof (steps)) == 0
            && std::memcmp (&props, &other.props, sizeof (props)) == 0
            && channel == other.channel && volume == other.volume && program == other.program;
    }
};

// before is what undo restores and after is what canUndoMidiImport compares against; the written
// channel's old volume and program are kept apart because before holds only those of the channel
// the track had before.
struct KeptImport
{
    std::uint8_t track;
    TrackState before;
    std::uint8_t writtenChannel;
    std::uint8_t writtenChannelVolume;  // of writtenChannel before the import
    std::uint8_t writtenChannelProgram;
    TrackState after;
};

// One slot: each import replaces it, so only the last one can be undone.
std::optional<KeptImport> kept;

void usePlayRange (std::uint8_t track)
{
    const auto range = playRangeFromLoop (track);
    // Each bound is a separate relaxed store, with no ordering between the two.
    loopFirst[track].store (range.first, std::memory_order_relaxed);
    loopLast[track].store (range.last, std::memory_order_relaxed);
}

void setStepsAndRange (std::uint8_t track, const StepRecord* records, const TrackProp& props)
{
    // Steps first, then blocks and properties; the play range is set last, after both are written.
    std::copy (records, records + numSteps, steps[track]);
    changeBlocks (track, props.Blocks);
    auto& prop = trackProps[track];
    prop = props;
    usePlayRange (track);
}

std::string channelList (std::uint16_t channels)
{
    // channels has bit n for channel n; bits 0 and 9 give "1, 10".
    std::string text;
    for (int ch = 0; ch < numChannels; ++ch)
        if ((channels & (1u << ch)) != 0)
            text += (text.empty() ? "" : ", ") + std::to_string (ch + 1);
    return text;
}

struct ChannelSettings
{
    std::optional<std::uint8_t> program;
    std::optional<std::uint8_t> volume;
};

// Takes the first program change and the first controller 7 of the channel anywhere in the track,
// including events after a cut.
ChannelSettings channelSettingsOf (const MidiFileTrack& track, std::uint8_t channel)
{
    ChannelSettings found;
    for (const auto& e : track.events)
    {
        if (channelOf (e.status) != channel)
            continue;
        if (kindOf (e.status) == programKind && ! found.program)
            found.program = e.data1;
        if (kindOf (e.status) == controlKind && e.data1 == volumeController && ! found.volume)
            found.volume = e.data2;
    }
    return found;
}

Grid chooseGrid (const std::vector<FileNote>& notes, Grid own, std::uint16_t division)
{
    auto holdsAll = [&notes, division] (Grid grid)
    {
        return std::all_of (notes.begin(), notes.end(), [grid, division] (const FileNote& n) { return grid.holds (n.start, division); });
    };
    // The own grid comes first, then the finer grids coarsest first, so the longest step that
    // keeps every start within a quarter step wins; an empty note list holds on the own grid.
    if (holdsAll (own))
        return own;
    for (auto grid : finerGrids)
        if (holdsAll (grid))
            return grid;
    return finestStraightGrid;
}
} // namespace

std::vector<MidiFileTrackSummary> summariseMidiTracks (const MidiFileContents& contents)
{
    std::vector<MidiFileTrackSummary> summaries;
    for (const auto& track : contents.tracks)
    {
        MidiFileTrackSummary summary;
        summary.name = track.name;
        for (const auto& e : track.events)
        {
            if (! isNoteOn (e))
                continue;
            ++summary.notes;
            summary.channels = static_cast<std::uint16_t> (summary.channels | (1u << channelOf (e.status)));
        }
        summaries.push_back (summary);
    }
    return summaries;
}

int firstMidiTrackWithNotes (const MidiFileContents& contents)
{
    const auto summaries = summariseMidiTracks (contents);
    for (std::size_t i = 0; i < summaries.size(); ++i)
        if (summaries[i].notes > 0)
            return static_cast<int> (i);
    return -1;
}

MidiImportOutcome importMidiContents (const MidiFileContents& contents, std::uint8_t track, int fileTrack)
{
    MidiImportOutcome outcome;
    if (track >= numTracks)
    {
        outcome.message = "There is no Track " + std::to_string (track + 1) + ".";
        return outcome;
    }
    // -1 asks for the first chunk with notes; it stays -1 when no chunk has any.
    if (fileTrack < 0)
        fileTrack = firstMidiTrackWithNotes (contents);
    if (fileTrack < 0 || fileTrack >= static_cast<int> (contents.tracks.size()))
    {
        outcome.message = fileTrack < 0 ? "The MIDI file has no notes."
                                        : "The MIDI file has no track " + std::to_string (fileTrack) + ".";
        return outcome;
    }

    const auto& source = contents.tracks[static_cast<std::size_t> (fileTrack)];
    const Grid own { trackProps[track].StepTime, trackProps[track].Tripret };
    const auto coarsest = coarsestChoice (own);
    // Whether a note can be placed is judged on the coarsest choice: its step is longest, so a
    // tick past the last step there is past it on every grid chooseGrid can return.
    const auto [notes, leftOut] = notesOf (source, [coarsest, &contents] (std::uint64_t tick)
                                            { return coarsest.nearestStep (tick, contents.division) < numSteps; });
    // With notes empty but leftOut above 0, the import goes on and is refused below because
    // nothing was placed.
    if (notes.empty() && leftOut == 0)
    {
        outcome.message = "Track " + std::to_string (fileTrack) + " of the MIDI file has no notes.";
        return outcome;
    }

    const auto grid = chooseGrid (notes, own, contents.division);
    const auto den = grid.span (contents.division);
    auto layout = layNotes (notes, source.endTick, grid, contents.division);
    // Notes cut off by notesOf join those that the chosen, finer grid pushes past the last step.
    layout.droppedBeyondEnd += leftOut;
    if (layout.placed == 0)
    {
        outcome.message = "No note of the MIDI file starts within 128 steps of " + gridName (grid) + ", so nothing was imported.";
        return outcome;
    }
    // Nonzero only when chooseGrid fell back to the finest straight grid, since every other grid
    // it returns holds every start.
    const auto moved = std::count_if (notes.begin(), notes.end(), [grid, &contents] (const FileNote& n) { return ! grid.holds (n.start, contents.division); });

    std::uint16_t channels = 0;
    for (const auto& n : notes)
        channels = static_cast<std::uint16_t> (channels | (1u << n.channel));
    // notes is not empty here because placed is above 0.
    const std::uint8_t channel = notes.front().channel;
    const auto settings = channelSettingsOf (source, channel);
    // While playing, the channel is not switched, and the file's program and volume are then not
    // applied either.
    const bool channelKept = channel != trackChannel[track] && playing.load (std::memory_order_relaxed) != 0;

    // The track as it was, then the new steps and properties.
    KeptImport keep {};
    keep.track = track;
    // Taken before any write, so undo returns to the state from before the import.
    keep.before = TrackState::of (track);

    StepRecord records[numSteps];
    for (std::uint8_t s = 0; s < numSteps; ++s)
        records[s] = recordOf (layout.steps[s], s, den);
    TrackProp props = trackProps[track];
    props.StepTime = grid.stepTime;
    props.Tripret = grid.triplet;
    // Blocks are rounded up: with 16 steps to a block, 20 steps need 2 blocks, and the loop then
    // ends at step 19 so the empty tail of the last block is skipped.
    props.Blocks = static_cast<std::uint8_t> ((layout.stepCount + stepsPerBlock - 1) / stepsPerBlock);
    const bool loopOn = layout.stepCount < props.Blocks * stepsPerBlock;
    props.LoopOn = loopOn ? 1 : 0;
    props.LoopStart = loopOn ? 0 : none;
    props.LoopEnd = loopOn ? static_cast<std::uint8_t> (layout.stepCount - 1) : none;
    setStepsAndRange (track, records, props);

    if (! channelKept)
        changeChannel (track, channel);
    // Read after changeChannel but before the program and volume are set, so these are the written
    // channel's values from before the import.
    keep.writtenChannel = trackChannel[track];
    keep.writtenChannelVolume = channelVolume[keep.writtenChannel];
    keep.writtenChannelProgram = channelProgram[keep.writtenChannel];
    if (! channelKept && settings.program)
        setProgramChange (track, *settings.program);
    if (! channelKept && settings.volume)
        setVolume (track, *settings.volume);

    keep.after = TrackState::of (track);
    // Taken after every write; the track's next edit makes it differ, which ends the chance to
    // undo.
    kept = keep;

    // What happened, in one message.
    outcome.notesPlaced = layout.placed;
    const auto name = source.name.empty() ? "track " + std::to_string (fileTrack) : "\"" + source.name + "\"";
    outcome.message = std::to_string (layout.placed) + " notes of " + name + " imported into Track " + std::to_string (track + 1)
                    + " (" + std::to_string (layout.stepCount) + " steps).";
    if (grid != own)
        outcome.message += " Step time set to " + gridName (grid) + " to keep the rhythm.";
    if (moved > 0)
        outcome.message += " " + std::to_string (moved) + " notes were moved by more than a quarter of a step.";
    const int dropped = layout.droppedOnFullSteps + layout.droppedBeyondEnd;
    if (dropped > 0)
        outcome.message += " " + std::to_string (dropped) + " notes did not fit and were dropped ("
                         + std::to_string (layout.droppedOnFullSteps) + " beyond six on a step, "
                         + std::to_string (layout.droppedBeyondEnd) + " after step 128).";
    if (leftOut > 0)
        outcome.message += " The MIDI file goes on past step 128, so the import was cut short there.";
    // channels & (channels - 1) clears the lowest set bit, so the result is nonzero when notes
    // came from more than one channel.
    if ((channels & (channels - 1)) != 0)
        outcome.message += " The notes of channels " + channelList (channels) + " were merged.";
    if (channelKept)
        outcome.message += " The track stays on channel " + std::to_string (trackChannel[track] + 1)
                         + " while playing (the file plays on channel " + std::to_string (channel + 1) + ").";
    return outcome;
}

MidiImportOutcome importMidiFile (const std::filesystem::path& path, std::uint8_t track, int fileTrack)
{
    const auto read = readMidiFile (path);
    if (read.error != MidiFileError::none)
        return { -1, midiFileErrorText (read.error) };
    return importMidiContents (read.contents, track, fileTrack);
}

bool canUndoMidiImport()
{
    // Any change to steps, properties, channel, or the current channel's volume or program since
    // the import makes this false.
    return kept.has_value() && TrackState::of (kept->track) == kept->after;
}

MidiUndoOutcome undoMidiImport()
{
    if (! kept)
        return { false, "There is no import to undo." };
    const auto track = kept->track;
    const auto name = "Track " + std::to_string (track + 1);
    if (! canUndoMidiImport())
    {
        // A changed track drops the kept import for good, so later calls report that there is
        // none.
        kept.reset();
        return { false, name + " was changed after the import, so the import can no longer be undone." };
    }
    // Refused while playing when undo would switch channels, as the import itself would not; kept
    // stays, so the undo can be tried again after stopping.
    if (kept->before.channel != trackChannel[track] && playing.load (std::memory_order_relaxed) != 0)
        return { false, "Stop playback to undo the import: it moves " + name + " back to channel "
                        + std::to_string (kept->before.channel + 1) + "." };

    setStepsAndRange (track, kept->before.steps, kept->before.props);
    // Volume and program are set before changeChannel, while the track is still on the channel it
    // had after the import.
    setVolume (track, kept->writtenChannelVolume);
    setProgramChange (track, kept->writtenChannelProgram);
    changeChannel (track, kept->before.channel);
    kept.reset();
    return { true, "The import into " + name + " was undone." };
}

void forgetMidiImport()
{
    kept.reset();
}
