#pragma once

#include <cstdint>

// Scale settings: the selected scale type and root, the available scales and
// the user scales, and the scopes of total transpose and fit to scale.
constexpr int numScaleTypes = 26;
constexpr int firstUserScaleType = 15;
constexpr int numUserScales = 10;
constexpr int userScaleBufferType = 25;

extern int scale;
extern std::uint8_t root;
extern int availableScales;
extern std::uint8_t userScaleCount;
extern std::uint16_t userScaleTones[numUserScales];
extern int scaleBeforeBuffer;
extern std::uint8_t totalTransposeScope;
extern std::uint8_t fitScope;
