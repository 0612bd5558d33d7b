#pragma once

#include "controller/input/ComputerKeys.h"

#include <vector>

// The computer keyboard handed to a script that registered E_PCKEY_DN or
// E_PCKEY_UP: key and modifier changes become script events instead of pad
// events. Message thread only.

// Bits of the modifier keys; a modifier is reported to scripts as
// modifierKeyCode plus its bit.
enum ModifierBit : int { shiftBit = 1, altBit = 2, ctrlBit = 4, commandBit = 8 };
constexpr int modifierKeyCode = 0x100000;

// The codes of the non-modifier keys now down, in the order they went down,
// and the modifier bits now down.
extern std::vector<int> heldKeys;
extern int heldModifiers;

// Whether the script has registered for the computer keys.
bool scriptTakesKeys();

// A key went down (its framework code, 0 when it has none); true when the
// key is consumed. A repeat of the last key down is ignored.
bool scriptKeyDown (int code);

// A key state changed; on a key going up, the keys no longer down leave
// heldKeys and the last of them is raised. True when consumed.
bool scriptKeyStateChanged (bool isKeyDown, const KeyStateReader& isDown);

// The modifier bits now down (shift, alt, ctrl, command).
void scriptModifiersChanged (int modifiers);

// Keyboard focus lost: every held key and modifier goes up.
void scriptFocusLost();
