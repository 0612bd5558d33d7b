/*
 * Implements the velka methods that read and write general, track and step properties and the
 * notes of steps. Each property method looks a name up in a table of getter and setter pairs,
 * calls the setter with the value argument, then returns the getter's reading. A refused or
 * missing value therefore reads back the current one. Setters check their own ranges, and the bool
 * some of them return is ignored here. Track and step numbers are checked against numTracks and
 * numSteps before any step record is touched.
 */
#include "script/VelkaClass.h"

#include "controller/leds/LedFeedback.h"
#include "controller/properties/PropertyEdit.h"
#include "controller/scales/ScaleMode.h"
#include "engine/Scales.h"
#include "controller/entry/StepEntry.h"
#include "controller/entry/StepNotes.h"
#include "engine/Host.h"
#include "engine/Playback.h"
#include "engine/SequenceData.h"
#include "engine/LinkFollower.h"
#include "engine/SyncSource.h"
#include "script/ScriptArguments.h"

#include <algorithm>
#include <array>
#include <string_view>

using namespace ScriptArguments;

namespace
{
// Stands for a missing value argument, which still reaches the setter. It lies above every byte
// range, so the byte and level writes here refuse it.
constexpr int noValue = 65535;

bool inRange (int value, int low, int high) { return value >= low && value <= high; }

// Keeps the low eight bits. The callers here check the range first.
auto u8 (int value) { return static_cast<std::uint8_t> (value); }

// A name of a property table with its reading and its write, which refuses
// values outside what the property accepts.
template <typename Get, typename Set>
struct Property
{
    std::string_view name;
    Get get;
    Set set;
};

// A linear search by exact name. It returns a null pointer of the entry's own type when nothing
// matches, so the caller's auto deduces a single type.
template <typename Table>
const auto* findProperty (const Table& table, const juce::String& name)
{
    for (const auto& p : table)
        if (name == juce::String (p.name.data(), p.name.size()))
            return &p;
    return static_cast<decltype (&table[0])> (nullptr);
}

// General properties: a write of a number draws it as Property mode shows
// values; scale and root redraw their Scale-mode pictures themselves.
void writeBpm (int v)
{
    // Only values below bpmMax reach setBpm, and the number is drawn only when setBpm accepts it.
    if (v < bpmMax.load() && setBpm (v))
        drawNumber (propertyLayer, v);
}

void writeScale (int v)
{
    // The scale must be a valid index and have its bit set in availableScales.
    if (inRange (v, 0, numScaleTypes - 1) && (availableScales & (1 << v)) != 0)
        setScale (v);
}

void writeRoot (int v)
{
    if (inRange (v, 0, pitchClasses - 1))
        setRoot (u8 (v));
}

void writeStepOffset (int v)
{
    if (setStepOffset (v))
        drawNumber (propertyLayer, v);
}

using GeneralGet = int (*)();
using GeneralSet = void (*) (int);

// JackTimebaseMaster changes only for 0 or 1. SyncSource and LinkQuantum pass every value on to
// their setters.
const std::array<Property<GeneralGet, GeneralSet>, 7> generalPropTable { {
    { "BPM", [] { return static_cast<int> (bpm.load()); }, writeBpm },
    { "Scale", [] { return scale.load(); }, writeScale },
    { "Root", [] { return static_cast<int> (root.load()); }, writeRoot },
    { "StepOffset", [] { return static_cast<int> (stepOffset.load()); }, writeStepOffset },
    { "SyncSource", [] { return syncSource.load(); }, [] (int v) { setSyncSource (v); } },
    { "LinkQuantum", [] { return linkQuantum.load(); }, [] (int v) { setLinkQuantum (v); } },
    { "JackTimebaseMaster", [] { return jackTimebaseMaster.load() ? 1 : 0; },
      [] (int v) { if (v == 0 || v == 1) jackTimebaseMaster.store (v == 1); } },
} };

using TrackGet = int (*) (std::uint8_t);
using TrackSet = bool (*) (std::uint8_t, int);

// Blocks must lie from 1 to maxBlocks before changeBlocks is asked. A Channel equal to the current
// one is not passed on.
const std::array<Property<TrackGet, TrackSet>, 7> trackPropTable { {
    { "StepTime", [] (std::uint8_t t) { return static_cast<int> (trackProps[t].StepTime); }, setStepTime },
    { "Tripret", [] (std::uint8_t t) { return static_cast<int> (trackProps[t].Tripret); }, setTripret },
    { "Blocks", [] (std::uint8_t t) { return static_cast<int> (trackProps[t].Blocks); },
      [] (std::uint8_t t, int v) { return inRange (v, 1, maxBlocks) && changeBlocks (t, u8 (v)); } },
    { "Channel", [] (std::uint8_t t) { return static_cast<int> (trackChannel[t]); },
      [] (std::uint8_t t, int v) { return v != trackChannel[t] && changeChannel (t, v); } },
    { "Volume", [] (std::uint8_t t) { return static_cast<int> (getVolume (t)); }, setVolume },
    { "ProgramChange", [] (std::uint8_t t) { return static_cast<int> (getProgramChange (t)); }, setProgramChange },
    { "SwingValue", [] (std::uint8_t t) { return static_cast<int> (trackProps[t].SwingValue); }, setSwingValue },
} };

// Writing a step status keeps the notes: OFF and ON both clear MUTE and TIE,
// and which of the two results depends on whether the step has notes.
void writeStepStatus (std::uint8_t t, std::uint8_t s, int status)
{
    stopStepPreview();
    auto& rec = steps[t][s];
    const bool inBlocks = s < stepsPerBlock * trackProps[t].Blocks;
    const bool hasLength = getStepLength (t, s, false) != 0;

    // A skip is set only on a step inside the track's blocks that has a length. Otherwise this
    // write changes nothing.
    if (status == static_cast<int> (StepStatus::Skip))
    {
        if (inBlocks && hasLength)
            rec.Skip = 1;
    }
    else
    {
        // Outside the blocks, a skipped step with a length only loses its skip. Inside them, the
        // status's mute or tie is stored and the skip cleared, whatever the length.
        if (getStepStatus (t, s) == StepStatus::Skip && hasLength)
            rec.Skip = 0;
        if (inBlocks)
        {
            // Indexed by status: 1 gives mute, 3 gives tie, and 0 and 2 give neither.
            static constexpr std::array<std::uint8_t, 4> muteTieOfStatus { muteTieNone, muteTieMute, muteTieNone, muteTieTie };
            rec.MuteTie = muteTieOfStatus[static_cast<size_t> (status)];
            rec.Skip = 0;
        }
    }
    renderLeds();
}

// Stores a value 0..highest into a step field; false for anything else.
bool writeByte (std::uint8_t& field, int value, int highest)
{
    if (! inRange (value, 0, highest))
        return false;
    field = u8 (value);
    return true;
}

// Stores a value of a level table into a step field; false for any other value.
template <std::size_t n>
bool writeLevelValue (std::uint8_t& field, int value, const std::array<std::uint8_t, n>& levels)
{
    // std::find compares each level with the int value, so a value above 255 never matches instead
    // of wrapping into a byte.
    if (std::find (levels.begin(), levels.end(), value) == levels.end())
        return false;
    field = u8 (value);
    return true;
}

using StepGet = int (*) (std::uint8_t, std::uint8_t);
using StepSet = bool (*) (std::uint8_t, std::uint8_t, int);

// StepStatus is refused outside 0..4 and when it equals the current status, so writeStepStatus and
// its LED redraw run only on a change. Reading SwingResOn also redraws the LEDs.
const std::array<Property<StepGet, StepSet>, 8> stepPropTable { {
    { "StepStatus", [] (std::uint8_t t, std::uint8_t s) { return static_cast<int> (getStepStatus (t, s)); },
      [] (std::uint8_t t, std::uint8_t s, int v)
      {
          if (! inRange (v, 0, 4) || v == static_cast<int> (getStepStatus (t, s)))
              return false;
          writeStepStatus (t, s, v);
          return true;
      } },
    { "Velocity", [] (std::uint8_t t, std::uint8_t s) { return static_cast<int> (getVelocityLevel (t, s)); },
      [] (std::uint8_t t, std::uint8_t s, int v) { return inRange (v, 0, 3) && setVelocityLevel (t, s, u8 (v)); } },
    { "SwingResOn", [] (std::uint8_t t, std::uint8_t s) { renderLeds(); return static_cast<int> (steps[t][s].SwingResOn); },
      [] (std::uint8_t t, std::uint8_t s, int v) { return writeByte (steps[t][s].SwingResOn, v, 1); } },
    { "SwingResLengthen", [] (std::uint8_t t, std::uint8_t s) { return static_cast<int> (steps[t][s].SwingResLengthen); },
      [] (std::uint8_t t, std::uint8_t s, int v) { return writeByte (steps[t][s].SwingResLengthen, v, 1); } },
    { "GateTime", [] (std::uint8_t t, std::uint8_t s) { return static_cast<int> (steps[t][s].GateTime); },
      [] (std::uint8_t t, std::uint8_t s, int v) { return writeByte (steps[t][s].GateTime, v, 3); } },
    { "StepTimeMag", [] (std::uint8_t t, std::uint8_t s) { return static_cast<int> (getStepTimeMag (t, s)); },
      [] (std::uint8_t t, std::uint8_t s, int v) { return inRange (v, 0, 255) && setStepTimeMag (t, s, u8 (v)); } },
    { "Probability", [] (std::uint8_t t, std::uint8_t s) { return static_cast<int> (steps[t][s].Probability); },
      [] (std::uint8_t t, std::uint8_t s, int v) { return writeLevelValue (steps[t][s].Probability, v, probabilityLevels); } },
    { "Ratchet", [] (std::uint8_t t, std::uint8_t s) { return static_cast<int> (steps[t][s].Ratchet); },
      [] (std::uint8_t t, std::uint8_t s, int v) { return writeLevelValue (steps[t][s].Ratchet, v, ratchetLevels); } },
} };

bool validTrackArg (int track) { return inRange (track, 0, numTracks - 1); }
// Steps are checked against all numSteps, not the track's blocks, so steps past its blocks can
// still be read and written.
bool validStepArg (int step) { return inRange (step, 0, numSteps - 1); }

// A note argument: 0..127, anything else (or a missing one) empty.
std::uint8_t noteValue (int value) { return inRange (value, 0, 127) ? u8 (value) : none; }

juce::var notesOf (const StepRecord& rec)
{
    juce::Array<juce::var> notes;
    // Empty slots are skipped, so the array holds only the set notes, in slot order.
    for (const auto n : rec.Note)
        if (n != none)
            notes.add (static_cast<int> (n));
    return notes;
}

// Up to six values from the third argument on, or from the array it holds;
// none when it is a negative number.
std::vector<std::uint8_t> collectNotes (const VelkaClass::Args& a)
{
    std::vector<std::uint8_t> notes;
    // An array in the third argument wins, and any further arguments are then ignored.
    if (auto* values = a.arguments[2].getArray())
    {
        for (int i = 0; i < values->size() && i < notesPerStep; ++i)
            notes.push_back (noteValue (toInt (values->getReference (i))));
    }
    else if (toInt (a.arguments[2]) >= 0)
    {
        // For example, stepNotes(0, 5, 60, 64) collects 60 and 64.
        for (int i = 2; i < a.numArguments && i < 2 + notesPerStep; ++i)
            notes.push_back (noteValue (toInt (a.arguments[i])));
    }
    return notes;
}
} // namespace

namespace VelkaMethods
{
juce::var generalProp (const Args& a)
{
    const auto* prop = findProperty (generalPropTable, textArg (a, 0, {}));
    if (prop == nullptr)
        return juce::var::undefined();
    // The write comes first, so the reading shows what it left. The LEDs and the controller screen
    // redraw even when nothing changed.
    prop->set (intArg (a, 1, noValue));
    renderLeds();
    host().refreshControllerScreen();
    return prop->get();
}

juce::var trackProp (const Args& a)
{
    const int track = intArg (a, 0, -1);
    const auto* prop = findProperty (trackPropTable, textArg (a, 1, {}));
    if (! validTrackArg (track) || prop == nullptr)
        return juce::var::undefined();
    prop->set (u8 (track), intArg (a, 2, noValue));
    return prop->get (u8 (track));
}

juce::var stepProp (const Args& a)
{
    const int track = intArg (a, 0, -1);
    const int step = intArg (a, 1, -1);
    const auto* prop = findProperty (stepPropTable, textArg (a, 2, {}));
    if (! validTrackArg (track) || ! validStepArg (step) || prop == nullptr)
        return juce::var::undefined();
    prop->set (u8 (track), u8 (step), intArg (a, 3, noValue));
    return prop->get (u8 (track), u8 (step));
}

juce::var stepNotes (const Args& a)
{
    const int track = intArg (a, 0, -1);
    const int step = intArg (a, 1, -1);
    if (! validTrackArg (track) || ! validStepArg (step))
        return juce::var::undefined();

    auto& rec = steps[track][step];
    if (a.numArguments >= 3)
    {
        // A negative third argument collects nothing, so the step is left with no notes.
        const auto notes = collectNotes (a);
        // All slots are emptied first. Then any note that is out of range, already held, or not
        // taken by addNote is dropped, and the notes are sorted after each add. For example, 64,
        // 60, 64 leaves two notes.
        std::fill (std::begin (rec.Note), std::end (rec.Note), none);
        for (const auto note : notes)
            if (note != none && ! holdsNote (rec, note) && addNote (rec, note))
                sortNotes (rec);
        renderLeds();
    }
    return notesOf (rec);
}

juce::var replaceStepNote (const Args& a)
{
    const int track = intArg (a, 0, -1);
    const int step = intArg (a, 1, -1);
    if (! validTrackArg (track) || ! validStepArg (step))
        return 0;

    const auto oldNote = noteValue (intArg (a, 2, -1));
    const auto newNote = noteValue (intArg (a, 3, -1));
    auto& rec = steps[track][step];
    int result = 0;
    // A new note already on the step changes nothing and the call returns 0. An empty new note
    // clears the old note's slot.
    if (newNote == none || ! holdsNote (rec, newNote))
    {
        // An old note out of range becomes none, so it matches the first empty slot, and the new
        // note is added there.
        auto* slot = std::find (std::begin (rec.Note), std::end (rec.Note), oldNote);
        if (slot != std::end (rec.Note))
        {
            *slot = newNote;
            sortNotes (rec);
            // 1 means a slot was found and written.
            result = 1;
        }
    }
    // The LEDs redraw even when nothing changed.
    renderLeds();
    return result;
}
} // namespace VelkaMethods
