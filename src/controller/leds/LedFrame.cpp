// The frames and layers of the pad colours, and the sending of a frame.

#include "controller/profiles/ControllerProfiles.h"
#include "controller/leds/LedFeedback.h"
#include "controller/leds/LedPieces.h"
#include "engine/Host.h"

#include <algorithm>

LedCell modeFrame[numModes][numPads] {};
LedCell altFrame[numModes][numPads] {};
LedCell extraLayer[numModes][numPads] {};
LedCell sentColour[numPads] {};
LedCell overlay[numPads] {};
LedCell noteLayer[numSteps] {};
LedCell selectionLayer[numSteps] {};
LedCell positionLayer[numSteps] {};
LedCell stepHighlight[numModes][numSteps] {};
LedCell flashColour[numPads] {};
std::atomic<std::uint8_t> altFrameOn { 2 };
std::atomic<std::uint8_t> framesSent { 0 };

namespace
{
// Starts true so the first frame sends every pad; sendFrame consumes it with exchange.
std::atomic<bool> fullRefresh { true };

template <std::size_t size>
void fill (LedCell (&cells)[size], int value)
{
    for (auto& cell : cells)
        cell.store (value, std::memory_order_relaxed);
}

int colourOf (int modeNow, int pad)
{
    // Precedence: a forced overlay, then a flash, then the alternative colour during the blink's
    // on phase, then the base frame.
    const int forced = overlay[pad];
    if (forced != noOverlay)
        return forced;
    const int flash = flashColour[pad];
    if (flash != Off)
        return flash;
    const int alternative = altFrame[modeNow][pad];
    if (altFrameOn == 1 && alternative != Off)
        return alternative;
    return modeFrame[modeNow][pad];
}

// A frame that shows a step of playback goes out stamped with the step's
// time and unpaced: the General Controller's pacing would hold the marker
// back behind its note.
bool stampedWithStep() { return scheduledTickTime() >= 0.0; }
} // namespace

int firstStepOfBlock()
{
    return currentBlock[actvTrk.load (std::memory_order_relaxed)] * stepsPerBlock;
}

void clearLedLayers()
{
    for (int m = 0; m < numModes; ++m)
    {
        fill (modeFrame[m], Off);
        fill (altFrame[m], Off);
        fill (extraLayer[m], Off);
        fill (stepHighlight[m], Off);
    }
    fill (noteLayer, Off);
    fill (selectionLayer, Off);
    fill (positionLayer, Off);
    clearKeyLayers();
    clearFlashes();
    clearOverlay();
    overlayCountdown = 0;
    altFrameOn = 2;
    blinkRestart = 0;
    forgetReportedPlayback();
    // Done last, so sentColour is Off everywhere and the next frame goes out whole.
    requestFullLedRefresh();
}

void requestFullLedRefresh()
{
    fill (sentColour, Off);
    fullRefresh = true;
}

void sendFrame (int blinkPhase)
{
    // Phase 0 leaves altFrameOn as the previous send set it.
    if (blinkPhase != 0)
        altFrameOn = static_cast<std::uint8_t> (blinkPhase);

    const int modeNow = mode;
    const int first = firstStepOfBlock();
    // Copied on every send into pads 0 to stepsPerBlock - 1 of the alternative frame, so the
    // highlights follow the current block.
    for (int k = 0; k < stepsPerBlock; ++k)
        altFrame[modeNow][k] = stepHighlight[modeNow][first + k].load();

    // Read and cleared once, before any pad is compared.
    const bool whole = fullRefresh.exchange (false);
    const bool paced = ! stampedWithStep();
    bool anySent = false;
    for (int pad = 0; pad < numPads; ++pad)
    {
        const int colour = colourOf (modeNow, pad);
        // sentColour is updated even when no message can be made, so that pad is not retried on
        // every frame.
        if (colour == sentColour[pad] && ! whole)
            continue;
        sentColour[pad] = colour;
        anySent = true;
        OutMessage message;
        if (makeLedMessage (static_cast<std::uint8_t> (pad), colour, message))
        {
            host().sendToController (message);
            // Frames stamped with a step's time skip the pacing, as stampedWithStep explains.
            if (paced)
                paceLedMessage();
        }
    }

    // The on-screen controller is repainted only when some pad changed.
    if (anySent)
        host().refreshControllerScreen();
    // Saturates at 2, the most the start-up pacing reads.
    if (framesSent < 2)
        ++framesSent;
}
