#pragma once

#include <cstdint>

// The 3x5 pixel font of the pad pictures: five rows, top first, three bits
// each (bit 2 the left pixel). Letters, digits and the signs '#' (sharp),
// '-', '<' and '>'; a blank for any other character.
struct Glyph
{
    std::uint8_t rows[5];
};

constexpr int glyphWidth = 3;
constexpr int glyphHeight = 5;

Glyph glyphOf (char c);

inline bool glyphPixel (const Glyph& glyph, int row, int column)
{
    return ((glyph.rows[row] >> (glyphWidth - 1 - column)) & 1) != 0;
}

// Two letters over pads 0-39 of an 80-pad picture: per grid row the left
// letter in columns 0-2 and the right one in 4-6, columns 3 and 7 dark. Lit
// pixels take `colour`, the other 40 pads are set Off.
void drawGlyphPair (int* picture, char left, char right, int colour);
