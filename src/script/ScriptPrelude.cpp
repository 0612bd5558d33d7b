/*
 * Builds the script lines that give each event code a variable name, one line per entry of the
 * table below and in the table's order.
 */
#include "script/ScriptPrelude.h"

#include "engine/ScriptEvents.h"

#include <array>
#include <cstdint>

namespace
{
struct EventName
{
    const char* prefix;
    std::uint32_t code;
};

// Two tabs after each name, one after the two longest.
constexpr std::array<EventName, 14> eventNames { {
    { "var E_STARTUP\t\t= ", E_STARTUP },
    { "var E_TESTRUN\t\t= ", E_TESTRUN },
    { "var E_TIMER\t\t= ", E_TIMER },
    { "var E_PLAYBACK\t\t= ", E_PLAYBACK },
    { "var E_PLAYPOS1\t\t= ", E_PLAYPOS1 },
    { "var E_PLAYPOS2\t\t= ", E_PLAYPOS2 },
    { "var E_PLAYPOS3\t\t= ", E_PLAYPOS3 },
    { "var E_PLAYPOS4\t\t= ", E_PLAYPOS4 },
    { "var E_FUNCPAD\t\t= ", E_FUNCPAD },
    { "var E_MIDIIN_CTRL\t= ", E_MIDIIN_CTRL },
    { "var E_MIDIIN_EXT\t= ", E_MIDIIN_EXT },
    { "var E_PLAYPOS\t\t= ", E_PLAYPOS },
    { "var E_PCKEY_DN\t\t= ", E_PCKEY_DN },
    { "var E_PCKEY_UP\t\t= ", E_PCKEY_UP },
} };
} // namespace

// Each line is the entry's prefix, then its code cast to int so that it prints as a decimal
// number, then ";\n".
juce::String buildScriptPrelude()
{
    juce::String prelude;
    for (const auto& e : eventNames)
        prelude << e.prefix << static_cast<int> (e.code) << ";\n";
    return prelude;
}
