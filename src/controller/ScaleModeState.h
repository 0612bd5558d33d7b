#pragma once

#include <cstdint>

// Working state of Scale mode shared by its handlers and its picture.
struct ScaleModeState
{
    std::uint8_t ringNote[12] { 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255 }; // sounding from the rings
    int keysSounding[12] {};                 // key pads down per pitch class
    int lastKeyPitchClass = -1;              // of the key last pressed; it cannot be removed
    int rotatedRoot = 0;                     // the last rotation, shown while its pad is held
};

extern ScaleModeState scaleModeState;
