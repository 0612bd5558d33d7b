#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Reading the arguments of the velka methods.
namespace ScriptArguments
{
using Args = juce::var::NativeFunctionArgs;

// The interpreter's integer reading of a value: numbers truncated (NaN 0,
// out-of-range values clamped), numeric text parsed, true 1, anything else 0.
int toInt (const juce::var& value);

bool has (const Args& args, int index);

// The argument as an integer, or `fallback` when it is missing.
int intArg (const Args& args, int index, int fallback);

// The argument as text, or `fallback` when it is missing.
juce::String textArg (const Args& args, int index, const juce::String& fallback);

// Leading blanks, an optional sign, then decimal digits up to the first
// other character; 0 when no digit leads. Saturates far outside 32 bits.
std::int64_t leadingInteger (const juce::String& text);

// An integer clamped into the range of int.
int clampToInt (std::int64_t value);
}
