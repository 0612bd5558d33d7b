/*
 * Raises script events only when the script has registered them, and holds the input bytes the
 * script reads.
 */
#include "engine/ScriptEvents.h"

#include "engine/Host.h"

std::vector<std::uint8_t> controllerInputBytes;
std::vector<std::uint8_t> keyboardInputBytes;

void raiseIfRegistered (std::uint32_t code, int value)
{
    auto& h = host();
    if (h.isScriptEventRegistered (code))
        h.raiseScriptEvent (code, value);
}
