/*
 * Hands computer keys to a script as E_PCKEY_DN and E_PCKEY_UP events, keeping its own list of
 * held keys and modifier bits. A key going down is appended to heldKeys. A key-up change drops
 * every key no longer down. Modifier changes are compared bit by bit. Focus loss raises an up
 * event for everything still held, then clears both.
 */
#include "controller/input/ScriptKeys.h"

#include "engine/Host.h"
#include "engine/ScriptEvents.h"

#include <algorithm>

std::vector<int> heldKeys;
int heldModifiers = 0;

namespace
{
constexpr int modifierBits[] { shiftBit, altBit, ctrlBit, commandBit };
} // namespace

bool scriptTakesKeys()
{
    return host().isScriptEventRegistered (E_PCKEY_DN | E_PCKEY_UP);
}

bool scriptKeyDown (int code)
{
    // Code 0 and an immediate repeat of the last key are not consumed. A key is recorded even when
    // no script takes E_PCKEY_DN, so its later up still leaves the list.
    if (code == 0 || (! heldKeys.empty() && heldKeys.back() == code))
        return false;
    heldKeys.push_back (code);
    if (! host().isScriptEventRegistered (E_PCKEY_DN))
        return false;
    host().raiseScriptEvent (E_PCKEY_DN, code);
    return true;
}

bool scriptKeyStateChanged (bool isKeyDown, const KeyStateReader& isDown)
{
    if (isKeyDown)
        return false;

    int lastDropped = 0;
    bool dropped = false;
    // Several keys can go up at once. All of them leave heldKeys, but only the last one dropped is
    // raised.
    std::erase_if (heldKeys, [&] (int code)
    {
        if (isDown (code))
            return false;
        lastDropped = code;
        dropped = true;
        return true;
    });
    if (! dropped || ! host().isScriptEventRegistered (E_PCKEY_UP))
        return false;
    host().raiseScriptEvent (E_PCKEY_UP, lastDropped);
    return true;
}

void scriptModifiersChanged (int modifiers)
{
    for (const int bit : modifierBits)
    {
        const bool now = (modifiers & bit) != 0;
        const bool before = (heldModifiers & bit) != 0;
        if (now == before)
            continue;
        // Flipping the bit makes heldModifiers match the reported state. For example, shift is
        // reported as code 0x100001.
        heldModifiers ^= bit;
        raiseIfRegistered (now ? E_PCKEY_DN : E_PCKEY_UP, modifierKeyCode + bit);
    }
}

void scriptFocusLost()
{
    for (const int code : heldKeys)
        raiseIfRegistered (E_PCKEY_UP, code);
    heldKeys.clear();
    for (const int bit : modifierBits)
        if ((heldModifiers & bit) != 0)
            raiseIfRegistered (E_PCKEY_UP, modifierKeyCode + bit);
    heldModifiers = 0;
}
