/*
 * Draws the scale code in Red or the root name in Amber as two 3x5 letters into scalePicture.
 * scalePicturePad maps a picture index onto the grid, starting at grid row 3.
 */
#include "controller/ScalePicture.h"

#include "controller/ControllerProfiles.h"
#include "controller/Glyphs.h"
#include "controller/Scales.h"

int scalePicture[scalePictureSize] {};

namespace
{
constexpr int firstPictureRow = 3;
constexpr int gridColumns = 8;
constexpr int rightGlyphColumn = 4;

// Columns 0-2 take the left glyph; column 3 fails both tests and stays Off; columns from 4 take
// the right glyph at column minus 4.
void drawPicture (GlyphPair glyphs, int colour)
{
    const Glyph left = glyphOf (glyphs.left);
    const Glyph right = glyphOf (glyphs.right);
    for (int i = 0; i < scalePictureSize; ++i)
    {
        const int row = i / scalePictureColumns;
        const int column = i % scalePictureColumns;
        const bool lit = column < glyphWidth ? glyphPixel (left, row, column)
                                             : column >= rightGlyphColumn && glyphPixel (right, row, column - rightGlyphColumn);
        scalePicture[i] = lit ? colour : Off;
    }
}
} // namespace

std::uint8_t scalePicturePad (int index)
{
    // Index i goes to row 3 + i / scalePictureColumns and column i % scalePictureColumns of the
    // 8-wide grid, so index 0 is pad 24.
    return static_cast<std::uint8_t> ((firstPictureRow + index / scalePictureColumns) * gridColumns + index % scalePictureColumns);
}

GlyphPair rootGlyphs (int rootTone)
{
    const char* name = rootText (rootTone);
    // A name starting with '-' shows two dashes. Otherwise the second glyph is '#' only for a
    // sharp, and any other second character shows blank.
    if (name[0] == '-')
        return { '-', '-' };
    return { name[0], name[1] == '#' ? '#' : ' ' };
}

GlyphPair scaleCodeGlyphs (int type)
{
    const char* code = scaleCodeText (type);
    return { code[0], code[1] };
}

void drawScaleCode()
{
    drawPicture (scaleCodeGlyphs (scale.load()), Red);
}

void drawRootName()
{
    drawPicture (rootGlyphs (root.load()), Amber);
}
