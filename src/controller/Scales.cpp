/*
 * Defines the scale settings with their start-up values, read by the controller's scale and
 * transpose code.
 */
#include "controller/Scales.h"

int scale = 1;
std::uint8_t root = 0;
int availableScales = 0x7FFF;
std::uint8_t userScaleCount = 3;
std::uint16_t userScaleTones[numUserScales] { 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF };
int scaleBeforeBuffer = 1;
std::uint8_t totalTransposeScope = 3;
std::uint8_t fitScope = 2;
