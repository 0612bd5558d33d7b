#include "controller/profiles/ControllerProfiles.h"
#include "controller/commands/EditCommands.h"
#include "controller/leds/LedFeedback.h"
#include "controller/scales/ScaleMode.h"
#include "controller/scales/ScaleModeState.h"
#include "controller/scales/ScalePicture.h"
#include "engine/Scales.h"
#include "controller/entry/StepEntry.h"

#include <algorithm>

namespace
{
constexpr std::uint8_t rootRingPad = ringPads[0];
constexpr std::uint8_t panelPads[] { scaleSelectPanel, saveScalePanel, rootPanel, totalTransposePanel };

// The scale on the ring: its pitch classes Amber, the others Green, those
// counted in the play range Red; the rotated root Red while its pad is held;
// the second ring Green where a pitch class sounds.
void drawScaleRing (LedCell* frame)
{
    const auto& state = scaleModeState;
    for (int pc = 0; pc < pitchClasses; ++pc)
    {
        frame[ringPads[pc]] = inScale (scale.load(), pc) ? Amber : Green;
        if (pitchClassCount[pc] > 0)
            frame[ringPads[pc]] = Red;
        if (state.ringNote[pc] != 255 || state.keysSounding[pc] > 0)
            frame[soundRingPads[pc]] = Green;
    }
    if (padDown[rotateUpPad] != 0 || padDown[rotateDownPad] != 0 || padDown[rootRingPad] != 0)
        frame[ringPads[wrapPitchClass (state.rotatedRoot)]] = Red;
    if (padDown[rotateUpPad] != 0)
        frame[rotateUpPad] = Red;
    if (padDown[rotateDownPad] != 0)
        frame[rotateDownPad] = Red;
    if (padDown[countPad] != 0)
        frame[countPad] = Amber;
}

// The root panel: the offset of the root from the one the panel opened with.
void drawRootRing (LedCell* frame)
{
    for (std::uint8_t pad : ringPads)
        frame[pad] = Green;
    frame[rootRingPad] = Off;
    frame[ringPads[wrapPitchClass (root.load() - rootBefore)]] = Amber;
}

void drawFitPads (LedCell* frame)
{
    const int direction = fitToScaleDir.load();
    std::fill (frame + firstFuncPad, frame + numPads, Off);
    if (direction > 0)
        frame[fitUpPad] = Amber;
    if (direction < 0)
        frame[fitDownPad] = Amber;
    if (fitCommitArmed == 0)
        return;
    for (int key = 0; key < numKeys; ++key)
        frame[keyPad (key)] = Off;
    frame[commitPad] = direction == 3 || direction == -3 ? Amber : Red;
}
} // namespace

void renderScaleModePads()
{
    LedCell* frame = modeFrame[ScaleMode];
    std::fill (frame, frame + stepsPerBlock, Off);
    if (scaleSubMode == rootPanel)
        drawRootRing (frame);
    else if (scaleSubMode == totalTransposePanel)
        drawTransposeRing (frame, transposeApplied);
    else
        drawScaleRing (frame);

    for (std::uint8_t pad : panelPads)
        frame[pad] = pad == scaleSubMode ? Amber : Red;
    drawFitPads (frame);

    if (scaleSubMode != 255)
        for (int i = 0; i < scalePictureSize; ++i)
            frame[scalePicturePad (i)] = scalePicture[i].load();
}
