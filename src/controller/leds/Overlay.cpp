// Two-letter messages forced over the top rows of the grid.

#include "controller/profiles/ControllerProfiles.h"
#include "controller/leds/GlyphFont.h"
#include "controller/leds/LedFeedback.h"

std::uint8_t overlayCountdown = 0;

namespace
{
// Passes of the user-interface timer (100 ms each) that a message stays.
constexpr std::uint8_t overlayPasses = 10;

// "BY" is followed by the quit, so it is not counted down.
bool isQuitWord (char left, char right) { return left == 'B' && right == 'Y'; }
} // namespace

void showGlyph (char left, char right, int colour)
{
    int picture[40];
    drawLetters (picture, left, right, colour, Off);
    for (int pad = 0; pad < 40; ++pad)
        overlay[pad] = picture[pad];
    overlayCountdown = isQuitWord (left, right) ? 0 : overlayPasses;
}

void setOverlayPad (std::uint8_t pad, int colour)
{
    if (pad < numPads)
        overlay[pad] = colour;
}

void clearOverlay()
{
    for (auto& cell : overlay)
        cell = noOverlay;
}

void overlayCountdownPass()
{
    if (overlayCountdown == 0)
        return;
    if (--overlayCountdown == 0)
    {
        clearOverlay();
        sendFrame (0);
    }
}
