#include "engine/ScriptEvents.h"

#include "engine/Host.h"

void raiseIfRegistered (std::uint32_t code, int value)
{
    auto& h = host();
    if (h.isScriptEventRegistered (code))
        h.raiseScriptEvent (code, value);
}
