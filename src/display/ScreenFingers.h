#pragma once

#include <cstdint>

// The fingers that hold pads on the on-screen controller: mouse and touch
// sources 0..9 with one pad each, and the Alt and Ctrl keys, each one more
// finger at the mouse position. Presses and releases go out as pad events.
class ScreenFingers
{
public:
    static constexpr int numSources = 10;

    ~ScreenFingers();

    // A source went down on a pad (255 for none); a source already holding a
    // pad keeps it.
    void sourceDown (int source, std::uint8_t pad);
    void sourceUp (int source);

    // The Alt and Ctrl states now; a key going down presses the pad under the
    // mouse (255 for none), going up releases what it pressed. Alt first.
    void modifiersChanged (bool altDown, bool ctrlDown, std::uint8_t padUnderMouse);

    // Releases the Alt pad, the Ctrl pad and every held source, in that order.
    void releaseAll();

    std::uint8_t touchPad[numSources] { 255, 255, 255, 255, 255, 255, 255, 255, 255, 255 };
    bool altKeyDown = false;
    bool ctrlKeyDown = false;
    std::uint8_t altKeyPad = 255;
    std::uint8_t ctrlKeyPad = 255;
};
