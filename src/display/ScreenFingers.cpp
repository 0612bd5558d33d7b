/*
 * Each finger is one held-pad byte, 255 while free. A press fills a free finger and sends a pad
 * press, and a release empties it and sends a pad release. Touch sources and the Alt and Ctrl keys
 * all go through these two helpers, so the destructor can release whatever is still held.
 */
#include "display/ScreenFingers.h"

#include "controller/input/PadInput.h"

namespace
{
void pressInto (std::uint8_t& held, std::uint8_t pad)
{
    // A miss (255) or a finger already holding a pad sends nothing, so a second down keeps the
    // first pad.
    if (pad == 255 || held != 255)
        return;
    held = pad;
    padEvent (pad, 255, Press);
}

void releaseFrom (std::uint8_t& held)
{
    if (held == 255)
        return;
    const std::uint8_t pad = held;
    held = 255;
    padEvent (pad, 255, Release);
}

void modifierFinger (bool& keyDown, std::uint8_t& keyPad, bool nowDown, std::uint8_t padUnderMouse)
{
    // Only a change of key state acts, so repeated calls with Alt still down press nothing more.
    if (nowDown == keyDown)
        return;
    keyDown = nowDown;
    if (nowDown)
        pressInto (keyPad, padUnderMouse);
    else
        releaseFrom (keyPad);
}
} // namespace

ScreenFingers::~ScreenFingers()
{
    releaseAll();
}

void ScreenFingers::sourceDown (int source, std::uint8_t pad)
{
    // Source numbers outside 0..9 are ignored.
    if (source >= 0 && source < numSources)
        pressInto (touchPad[source], pad);
}

void ScreenFingers::sourceUp (int source)
{
    if (source >= 0 && source < numSources)
        releaseFrom (touchPad[source]);
}

void ScreenFingers::modifiersChanged (bool altDown, bool ctrlDown, std::uint8_t padUnderMouse)
{
    modifierFinger (altKeyDown, altKeyPad, altDown, padUnderMouse);
    modifierFinger (ctrlKeyDown, ctrlKeyPad, ctrlDown, padUnderMouse);
}

void ScreenFingers::releaseAll()
{
    releaseFrom (altKeyPad);
    releaseFrom (ctrlKeyPad);
    for (auto& pad : touchPad)
        releaseFrom (pad);
}
