// The picture of each operating mode, put together from its pieces, and the
// redraws that follow the play position.

#include "controller/profiles/ControllerProfiles.h"
#include "controller/commands/EditCommands.h"
#include "controller/leds/LedFeedback.h"
#include "controller/leds/LedPieces.h"
#include "controller/properties/PropertyEdit.h"
#include "controller/scales/ScaleMode.h"
#include "engine/Playback.h"

#include <array>

namespace
{
// Step and key pads that the Command and Scale pictures draw over.
void drawCommandModeStepArea()
{
    drawStepPads();
    renderCommandModePads();
}

void drawScaleModeKeyArea()
{
    drawKeyLayerPads();
    renderScaleModePads();
}

using Piece = void (*)();
using Pieces = std::array<Piece, 9>;

// Per operating mode, in drawing order; the list ends at the first nullptr.
constexpr std::array<Pieces, numModes> modePictures { {
    { fillStepLayers, fillKeyLayers, drawControlPads, drawFunctionPads, drawTopRowPads, drawStepPads, drawMainKeyPads,
      copyTopRowAndPlayBlock },
    { fillStepLayers, drawControlPads, drawCommandModeStepArea, drawFunctionPads, drawTopRowPads, copyTopRowAndPlayBlock },
    { fillKeyLayers, drawControlPads, drawScaleModeKeyArea, drawTopRowPads, copyTopRowAndPlayBlock },
    { fillStepLayers, drawControlPads, renderPropertyModePads, drawTopRowPads, copyTopRowAndPlayBlock },
    { fillStepLayers, drawSnapshotPads, drawControlPads, drawFunctionPads, drawTopRowPads, drawStepPads,
      copyTopRowAndPlayBlock },
} };

// The pads that follow the play position and the current block, per mode.
constexpr std::array<Pieces, numModes> playDependentPieces { {
    { drawStepPads, fillKeyLayers, drawMainKeyPads },
    { drawCommandModeStepArea },
    { drawScaleModeKeyArea },
    {}, // Property mode shows no play position
    { drawStepPads },
} };

void run (const Pieces& pieces)
{
    for (const Piece piece : pieces)
    {
        if (piece == nullptr)
            return;
        piece();
    }
}

const Pieces& forCurrentMode (const std::array<Pieces, numModes>& table)
{
    const int modeNow = mode;
    return table[static_cast<std::size_t> (modeNow >= 0 && modeNow < numModes ? modeNow : MainMode)];
}

// The part of the mode's picture that follows the play position and the
// current block.
void drawPlayDependentPads()
{
    run (forCurrentMode (playDependentPieces));
}

// The marker on the step playing, none while every step is skipped.
void markPlayPosition (std::uint8_t track, std::uint8_t step)
{
    clearPositionMarker (track);
    if (allSkipped[track].load (std::memory_order_relaxed) == 0 && step < numSteps)
        positionLayer[step] = Red;
}
} // namespace

void renderLeds()
{
    run (forCurrentMode (modePictures));
    sendFrame (0);
}

void playbackStepShown (std::uint8_t step)
{
    const std::uint8_t track = actvTrk;
    markPlayPosition (track, step);
    showPlayingStep (track, step);
    drawPlayPad();
    drawPlayDependentPads();
    copyTopRowAndPlayBlock();
}

void refreshStepPads()
{
    fillStepLayers();
    if (playing.load (std::memory_order_relaxed) != 0)
    {
        const std::uint8_t track = actvTrk;
        markPlayPosition (track, playStep[track].load (std::memory_order_relaxed));
    }
    drawPlayDependentPads();
}

void refreshTrackAndBlockPads()
{
    drawTopRowPads();
    copyTopRowAndPlayBlock();
}
