#pragma once

#include "controller/input/ComputerKeys.h"

// The computer keyboard's keys as the keyboard itself reports them. The
// framework follows key events, and on Linux the X server's auto-repeat
// sends a release and a press again and again while a key is held, which the
// framework does not always filter: a held key would be let go and pressed
// again. On Linux the state is read from the X server's key map instead
// (elsewhere, and without an X server, the framework's own state is used).
// Message thread only.
namespace physicalKeys
{
// The state of every key, read once now; the reader answers from that reading.
KeyStateReader readNow();

// The code a key keeps for as long as it is held, whatever the modifiers do:
// that of its unshifted character, upper-case for a letter (the framework
// reports the A key as 97, and as 65 while Shift is down). Keys without a
// character keep their code.
int heldKeyCode (int frameworkCode);
} // namespace physicalKeys
