/*
 * Holds a small font of letters, digits and four signs, each stored as five rows of three bits,
 * and draws two characters side by side into a picture eight pads wide. glyphOf scans the table in
 * order, and a character the table lacks, such as 'Q', 'Z' or any lower-case letter, gives a
 * default Glyph. drawGlyphPair looks up both characters once, then fills the picture row by row,
 * pad by pad.
 */
#include "controller/Glyphs.h"

#include "controller/ControllerProfiles.h"

namespace
{
struct GlyphEntry
{
    char c;
    Glyph glyph;
};

// Lookup returns the first match, so a duplicate character placed later in the table would never
// be used.
constexpr GlyphEntry glyphTable[] {
    { 'A', { 0b010, 0b101, 0b111, 0b101, 0b101 } },
    { 'B', { 0b110, 0b101, 0b110, 0b101, 0b110 } },
    { 'C', { 0b011, 0b100, 0b100, 0b100, 0b011 } },
    { 'D', { 0b110, 0b101, 0b101, 0b101, 0b110 } },
    { 'E', { 0b111, 0b100, 0b111, 0b100, 0b111 } },
    { 'F', { 0b111, 0b100, 0b111, 0b100, 0b100 } },
    { 'G', { 0b011, 0b100, 0b101, 0b101, 0b011 } },
    { 'H', { 0b101, 0b101, 0b111, 0b101, 0b101 } },
    { 'I', { 0b111, 0b010, 0b010, 0b010, 0b111 } },
    { 'J', { 0b001, 0b001, 0b001, 0b101, 0b010 } },
    { 'K', { 0b101, 0b101, 0b110, 0b101, 0b101 } },
    { 'L', { 0b100, 0b100, 0b100, 0b100, 0b111 } },
    { 'M', { 0b101, 0b111, 0b111, 0b101, 0b101 } },
    { 'N', { 0b110, 0b101, 0b101, 0b101, 0b101 } },
    { 'O', { 0b010, 0b101, 0b101, 0b101, 0b010 } },
    { 'P', { 0b110, 0b101, 0b110, 0b100, 0b100 } },
    { 'R', { 0b110, 0b101, 0b110, 0b101, 0b101 } },
    { 'S', { 0b011, 0b100, 0b010, 0b001, 0b110 } },
    { 'T', { 0b111, 0b010, 0b010, 0b010, 0b010 } },
    { 'U', { 0b101, 0b101, 0b101, 0b101, 0b011 } },
    { 'V', { 0b101, 0b101, 0b101, 0b101, 0b010 } },
    { 'W', { 0b101, 0b101, 0b111, 0b111, 0b101 } },
    { 'X', { 0b101, 0b101, 0b010, 0b101, 0b101 } },
    { 'Y', { 0b101, 0b101, 0b010, 0b010, 0b010 } },
    { '#', { 0b000, 0b010, 0b111, 0b010, 0b000 } },
    { '-', { 0b000, 0b000, 0b111, 0b000, 0b000 } },
    { '<', { 0b001, 0b010, 0b100, 0b010, 0b001 } },
    { '>', { 0b100, 0b010, 0b001, 0b010, 0b100 } },
    { '0', { 0b111, 0b101, 0b101, 0b101, 0b111 } },
    { '1', { 0b001, 0b001, 0b001, 0b001, 0b001 } },
    { '2', { 0b111, 0b001, 0b111, 0b100, 0b111 } },
    { '3', { 0b111, 0b001, 0b111, 0b001, 0b111 } },
    { '4', { 0b101, 0b101, 0b111, 0b001, 0b001 } },
    { '5', { 0b111, 0b100, 0b111, 0b001, 0b111 } },
    { '6', { 0b111, 0b100, 0b111, 0b101, 0b111 } },
    { '7', { 0b111, 0b001, 0b001, 0b001, 0b001 } },
    { '8', { 0b111, 0b101, 0b111, 0b101, 0b111 } },
    { '9', { 0b111, 0b101, 0b111, 0b001, 0b111 } },
};
} // namespace

Glyph glyphOf (char c)
{
    for (const auto& entry : glyphTable)
        if (entry.c == c)
            return entry.glyph;
    return {};
}

void drawGlyphPair (int* picture, char left, char right, int colour)
{
    constexpr int rowWidth = 8;
    constexpr int rightColumn = 4;
    const Glyph glyphs[2] { glyphOf (left), glyphOf (right) };
    for (int row = 0; row < glyphHeight; ++row)
        for (int column = 0; column < rowWidth; ++column)
        {
            // Columns 0-3 take the left glyph and columns 4-7 the right one, each shifted to start
            // at x 0: column 6 gives which 1, x 2.
            const int which = column < rightColumn ? 0 : 1;
            const int x = column - which * rightColumn;
            // Columns past glyphWidth stay Off, leaving the space after each glyph.
            const bool lit = x < glyphWidth && glyphPixel (glyphs[which], row, x);
            // Every pad of the glyphHeight rows is written, lit or Off, so nothing drawn there
            // earlier shows through.
            picture[row * rowWidth + column] = lit ? colour : Off;
        }
}
