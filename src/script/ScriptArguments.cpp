/*
 * Converts the script's argument values into host integers and text. intArg and textArg first
 * check that the index lies within the call's arguments and otherwise give the fallback. toInt
 * dispatches on the value's type. leadingInteger reads text with a cap on its magnitude, so long
 * digit runs cannot overflow before clampToInt narrows the result into int.
 */
#include "script/ScriptArguments.h"

#include <cmath>
#include <limits>

namespace ScriptArguments
{
namespace
{
// Once the magnitude reaches 2^48 the remaining digits are ignored; 2^48 * 10 + 9 still fits in
// int64, and any value this large clamps to the int limit anyway.
constexpr std::int64_t saturation = std::int64_t { 1 } << 48;
}

int clampToInt (std::int64_t value)
{
    return static_cast<int> (juce::jlimit<std::int64_t> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value));
}

int toInt (const juce::var& value)
{
    if (value.isDouble())
    {
        const double d = value;
        if (std::isnan (d))
            return 0;
        if (d >= static_cast<double> (std::numeric_limits<int>::max()))
            return std::numeric_limits<int>::max();
        if (d <= static_cast<double> (std::numeric_limits<int>::min()))
            return std::numeric_limits<int>::min();
        // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<int> (d);
    }
    if (value.isInt64())
        return clampToInt (static_cast<juce::int64> (value));
    if (value.isString())
        return clampToInt (leadingInteger (value.toString()));
    if (value.isInt() || value.isBool())
        return static_cast<int> (value);
    return 0;
}

bool has (const Args& args, int index)
{
    return index >= 0 && index < args.numArguments;
}

int intArg (const Args& args, int index, int fallback)
{
    return has (args, index) ? toInt (args.arguments[index]) : fallback;
}

juce::String textArg (const Args& args, int index, const juce::String& fallback)
{
    return has (args, index) ? args.arguments[index].toString() : fallback;
}

std::int64_t leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (*p == ' ' || *p == '\t')
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (*p++ == '-');

    std::int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value < saturation)
            value = value * 10 + (*p - '0');

    // Example: "  -12ab" skips two blanks, takes the minus sign, reads 1 then 2, stops at 'a' and
    // returns -12.
    return negative ? -value : value;
}
} // namespace ScriptArguments
