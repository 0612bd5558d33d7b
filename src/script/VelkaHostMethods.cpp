/*
 * Implements the velka methods that touch host state, the log, static integers, timers, incoming
 * messages and information queries. The methods that use the host find it through
 * VelkaClass::hostOf and refuse a call made through any other object. getInfo looks its first
 * argument up in a table built on first use, and hands each query the whole argument list, so
 * argument 1 is the query's own. arrayOf, textArray and intArray turn host containers into script
 * arrays.
 */
#include "script/VelkaClass.h"

#include "app/ComputerKeyboard.h"
#include "app/Version.h"
#include "controller/input/ScriptKeys.h"
#include "engine/Scales.h"
#include "engine/ScriptEvents.h"
#include "engine/SequenceData.h"
#include "script/JavaScript.h"
#include "script/ScriptArguments.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

using namespace ScriptArguments;

namespace
{
// This mask is OR'd into every saved event mask, so a script cannot unregister the startup and
// test-run events.
constexpr std::uint32_t alwaysRegistered = E_STARTUP | E_TESTRUN;

template <typename Container, typename Convert>
juce::var arrayOf (const Container& items, Convert convert)
{
    juce::Array<juce::var> result;
    for (const auto& item : items)
        result.add (convert (item));
    return result;
}

juce::var textArray (const auto& names)
{
    return arrayOf (names, [] (const char* name) { return juce::var (name); });
}

juce::var intArray (const auto& values)
{
    return arrayOf (values, [] (auto v) { return juce::var (static_cast<int> (v)); });
}

juce::String twoDigits (int value)
{
    return juce::String (value).paddedLeft ('0', 2);
}

juce::var msCounter (const VelkaClass::Args& a)
{
    const auto now = juce::Time::getMillisecondCounter();
    auto* host = VelkaClass::hostOf (a);
    // Returns milliseconds since the host's startMs, or the raw counter when there is no host.
    return static_cast<int> (host != nullptr ? now - host->startMs : now);
}

juce::var toHex (const VelkaClass::Args& a)
{
    if (! has (a, 1))
        return juce::String();
    // The conversion to 32 unsigned bits makes a negative print in two's complement. For example,
    // "-1" becomes 4294967295 and gives 0xffffffff.
    const auto value = static_cast<std::uint32_t> (leadingInteger (a.arguments[1].toString()));
    return "0x" + juce::String::toHexString (static_cast<juce::int64> (value));
}

juce::var pcKeyName (const VelkaClass::Args& a)
{
    if (! has (a, 1))
        return juce::var::undefined();
    static constexpr std::array<const char*, 4> modifierNames { "shift", "alt", "ctrl", "command" };
    const int code = toInt (a.arguments[1]);
    juce::String name;
    // With the modifier flag set, the low four bits are tested from bit 0 upward, and the first
    // set bit picks the name. This matches the bits 1, 2, 4 and 8 that heldKeysArray adds. Any
    // other code, or one whose bits name no modifier, falls back to JUCE's description of a key
    // press.
    if ((code & modifierKeyCode) != 0)
        for (size_t bit = 0; bit < modifierNames.size() && name.isEmpty(); ++bit)
            if ((code & (1 << bit)) != 0)
                name = modifierNames[bit];
    if (name.isEmpty())
        name = juce::KeyPress (code).getTextDescription();
    return name.isEmpty() ? juce::var::undefined() : juce::var (name);
}

juce::var isScaleNote (const VelkaClass::Args& a)
{
    const int note = intArg (a, 1, -1);
    if (note < 0 || note > 127)
        return juce::var::undefined();
    // Adding pitchClasses before the second remainder keeps the result non-negative for a note
    // below the root. For example, a note two below the root gives -2, then pitchClasses - 2.
    const int pitchClass = ((note - root.load()) % pitchClasses + pitchClasses) % pitchClasses;
    return inScale (scale.load(), pitchClass) ? 1 : 0;
}

juce::var timeField (int (*field) (const juce::Time&), int digits)
{
    return juce::String (field (juce::Time::getCurrentTime())).paddedLeft ('0', digits);
}

using InfoQuery = std::function<juce::var (const VelkaClass::Args&)>;

const std::map<juce::String, InfoQuery>& infoQueries()
{
    // The table is built once, on the first call. Names match exactly, case included, so MM is the
    // month and mm the minute. The month gets one added because JUCE counts months from 0.
    static const std::map<juce::String, InfoQuery> queries {
        { "msCounter", msCounter },
        { "toHex", toHex },
        { "PCKeyName", pcKeyName },
        { "yyyy", [] (const auto&) { return juce::var (juce::Time::getCurrentTime().getYear()); } },
        { "MM", [] (const auto&) { return timeField ([] (const juce::Time& t) { return t.getMonth() + 1; }, 2); } },
        { "dd", [] (const auto&) { return timeField ([] (const juce::Time& t) { return t.getDayOfMonth(); }, 2); } },
        { "HH", [] (const auto&) { return timeField ([] (const juce::Time& t) { return t.getHours(); }, 2); } },
        { "mm", [] (const auto&) { return timeField ([] (const juce::Time& t) { return t.getMinutes(); }, 2); } },
        { "ss", [] (const auto&) { return timeField ([] (const juce::Time& t) { return t.getSeconds(); }, 2); } },
        { "fff", [] (const auto&) { return timeField ([] (const juce::Time& t) { return t.getMilliseconds(); }, 3); } },
        { "isScaleNote", isScaleNote },
        { "ScaleName", [] (const auto&) { return textArray (scaleNames); } },
        { "RootName", [] (const auto&) { return textArray (rootNames); } },
        { "NoteValName", [] (const auto&) { return textArray (stepTimeNames); } },
        { "StepStatusName", [] (const auto&) { return textArray (stepStatusNames); } },
        { "StepTimeMagVal", [] (const auto&) { return intArray (magnificationCodes); } },
        { "Version", [] (const auto&) { return juce::var (VelkaVersion::number); } },
    };
    return queries;
}

juce::var heldKeysArray()
{
    juce::Array<juce::var> result;
    for (const int code : heldKeys)
        result.add (code);
    // Each held modifier bit (1, 2, 4 or 8) is reported after the keys, as modifierKeyCode plus
    // that bit.
    for (int bit = 1; bit <= 8; bit <<= 1)
        if ((heldModifiers & bit) != 0)
            result.add (modifierKeyCode + bit);
    return result;
}
} // namespace

namespace VelkaMethods
{
juce::var save (const Args& a)
{
    if (auto* host = VelkaClass::hostOf (a))
    {
        // The epilogue calls this after every run with the script's current values. The next run's
        // velka object starts from what is stored here, and a missing argument stores 0.
        host->regEvents = intArg (a, 0, 0) | static_cast<int> (alwaysRegistered);
        host->staticInt = intArg (a, 1, 0);
        host->showExecTime = intArg (a, 2, 0);
    }
    return juce::var::undefined();
}

juce::var log (const Args& a)
{
    auto* host = VelkaClass::hostOf (a);
    if (host == nullptr)
        return juce::String();

    // A call with no arguments clears the log instead of writing to it.
    if (a.numArguments == 0)
    {
        host->clearLog();
        return juce::String();
    }

    juce::String text;
    // A single argument is written as one line. Several arguments are joined with no separator and
    // no line end. The text written is also returned.
    if (a.numArguments == 1)
        text << a.arguments[0].toString() << "\r\n";
    else
        for (int i = 0; i < a.numArguments; ++i)
            text << a.arguments[i].toString();

    host->appendToLog (text);
    return text;
}

juce::var staticInts (const Args& a)
{
    auto* host = VelkaClass::hostOf (a);
    // A missing index defaults to 255, which is refused unless the table is larger than that.
    const int index = intArg (a, 0, 255);
    if (host == nullptr || index < 0 || index >= JavaScript::numStaticInts)
        return juce::var::undefined();

    auto& entry = host->staticIntTable[static_cast<size_t> (index)];
    // Only a call with a second argument writes. The entry's value is returned either way.
    if (a.numArguments >= 2)
        entry = intArg (a, 1, 0);
    return entry;
}

juce::var staticIntArray (const Args& a)
{
    auto* host = VelkaClass::hostOf (a);
    if (host == nullptr || ! has (a, 0))
        return juce::var::undefined();
    const int index = toInt (a.arguments[0]);
    if (index < 0 || index >= JavaScript::numStaticArrays)
        return juce::var::undefined();

    auto& entry = host->staticArrayTable[static_cast<size_t> (index)];
    // Only an array in the second argument replaces the stored list, element by element as
    // integers. Anything else just reads the list.
    if (auto* values = has (a, 1) ? a.arguments[1].getArray() : nullptr)
    {
        entry.clear();
        entry.reserve (static_cast<size_t> (values->size()));
        for (const auto& v : *values)
            entry.push_back (toInt (v));
    }
    return intArray (entry);
}

juce::var setTimer (const Args& a)
{
    auto* host = VelkaClass::hostOf (a);
    const int id = intArg (a, 0, 0);
    const int ms = intArg (a, 1, -1);
    // Timer ids start at 1 and times may not be negative. The host's reply is returned as it is.
    if (host == nullptr || id < 1 || ms < 0)
        return juce::var::undefined();
    return host->setScriptTimer (id, ms);
}

juce::var getMsgArray (const Args& a)
{
    // The first argument names an event. Only the two MIDI input events and the two PC key events
    // have a message array.
    switch (intArg (a, 0, -1))
    {
        case static_cast<int> (E_MIDIIN_CTRL): return intArray (controllerInputBytes);
        case static_cast<int> (E_MIDIIN_EXT): return intArray (keyboardInputBytes);
        case static_cast<int> (E_PCKEY_DN):
        case static_cast<int> (E_PCKEY_UP): return heldKeysArray();
        default: return juce::var::undefined();
    }
}

juce::var getInfo (const Args& a)
{
    const auto& queries = infoQueries();
    const auto query = queries.find (textArg (a, 0, {}));
    return query != queries.end() ? query->second (a) : juce::var::undefined();
}
} // namespace VelkaMethods
