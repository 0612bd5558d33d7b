// The blink cycle of the alternative frame and the flashes of single pads,
// advanced by the user-interface pass every 100 ms.

#include "controller/profiles/ControllerProfiles.h"
#include "controller/leds/LedFeedback.h"
#include "controller/leds/LedPieces.h"

#include <algorithm>

int stepFlash[numSteps] {};
int blinkRestart = 0;

namespace
{
// Six passes: the alternative frame is shown from position 0 and hidden
// from position 4, so it is on for 400 ms and off for 200 ms.
constexpr std::uint8_t blinkCycleLength = 6;
constexpr std::uint8_t showAlternativeAt = 0;
constexpr std::uint8_t hideAlternativeAt = 4;

// A flash runs through phases 4, 3, 2, 1 after its first pass (phase 0):
// colour, nothing, colour, nothing, then it ends.
constexpr std::uint8_t flashStartPhase = 4;

std::uint8_t blinkCounter = 0;
int flashRequest[numPads] {};
std::uint8_t flashPhase[numPads] {};

void takeStepFlashes()
{
    const int first = firstStepOfBlock();
    for (int k = 0; k < stepsPerBlock; ++k)
        if (stepFlash[first + k] != 0)
            flashRequest[k] = stepFlash[first + k];
    std::fill (std::begin (stepFlash), std::end (stepFlash), 0);
}

// Advances every requested flash by one phase; true when any pad took part.
bool advanceFlashes()
{
    bool touched = false;
    for (int pad = 0; pad < numPads; ++pad)
    {
        const int colour = flashRequest[pad];
        if (colour == 0)
            continue;
        touched = true;
        const std::uint8_t phase = flashPhase[pad];
        if (phase == 0)
        {
            flashColour[pad] = colour;
            flashPhase[pad] = flashStartPhase;
        }
        else if (phase == 1)
        {
            flashColour[pad] = Off;
            flashRequest[pad] = 0;
            flashPhase[pad] = 0;
        }
        else
        {
            flashPhase[pad] = static_cast<std::uint8_t> (phase - 1);
            flashColour[pad] = phase % 2 == 1 ? colour : Off;
        }
    }
    return touched;
}
} // namespace

void requestFlash (std::uint8_t pad, int colour)
{
    if (pad < numPads)
        flashRequest[pad] = colour;
}

void restartBlink()
{
    blinkRestart = 1;
}

void clearFlashes()
{
    std::fill (std::begin (flashRequest), std::end (flashRequest), 0);
    std::fill (std::begin (flashPhase), std::end (flashPhase), 0);
    std::fill (std::begin (stepFlash), std::end (stepFlash), 0);
    for (auto& colour : flashColour)
        colour = Off;
    blinkCounter = 0;
}

void blinkPass()
{
    if (blinkRestart != 0)
    {
        blinkRestart = 0;
        blinkCounter = showAlternativeAt;
    }
    else
    {
        blinkCounter = static_cast<std::uint8_t> ((blinkCounter + 1) % blinkCycleLength);
    }

    takeStepFlashes();
    const bool flashed = advanceFlashes();

    if (blinkCounter == showAlternativeAt)
        sendFrame (1);
    else if (blinkCounter == hideAlternativeAt)
        sendFrame (2);
    else if (flashed)
        sendFrame (0);
}
