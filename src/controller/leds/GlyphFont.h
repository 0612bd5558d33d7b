#pragma once

#include <array>
#include <cstdint>

// The 3x5 pixel font of the letters, digits and signs drawn on the grid.
// Each row holds three pixels, bit 2 the left one.
struct Glyph
{
    char character;
    std::array<std::uint8_t, 5> rows;
};

// The glyph of a character, or nullptr when the font has none.
const Glyph* findGlyph (char character);

// Draws two letters into pads 0-39 of an 80-pad picture: rows 0-4, the left
// letter in columns 0-2 and the right one in columns 4-6, columns 3 and 7
// unlit. Lit pixels get `lit`, all other pads of the 40 get `unlit`; a
// character without a glyph draws unlit.
void drawLetters (int* picture, char left, char right, int lit, int unlit);
