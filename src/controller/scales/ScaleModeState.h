#pragma once

#include "controller/entry/StepEntry.h"

#include <cstdint>

// Pads of Scale mode with a role of their own: the rotations up and down,
// the pitch-class count, the fit commit and the two fit pads.
constexpr std::uint8_t rotateUpPad = 0;
constexpr std::uint8_t rotateDownPad = 6;
constexpr std::uint8_t countPad = 30;
constexpr std::uint8_t commitPad = 56;
constexpr std::uint8_t fitUpPad = 77;
constexpr std::uint8_t fitDownPad = 78;

// Working state of Scale mode shared by its handlers and its picture.
struct ScaleModeState
{
    std::uint8_t ringNote[12] { 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255 }; // sounding from the rings
    int keysSounding[12] {};                 // key pads down per pitch class
    // Per key, 1 + the pitch class its press counted (0 none): the layout
    // may give the key another one before it is released.
    std::uint8_t keyCounted[numKeys] {};
    int lastKeyPitchClass = -1;              // of the key last pressed; it cannot be removed
    int rotatedRoot = 0;                     // the last rotation, shown while its pad is held
};

extern ScaleModeState scaleModeState;
