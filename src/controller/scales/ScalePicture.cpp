/*
 * Draws two glyphs into the 5-by-7 Scale-mode picture: the current scale's code in Red or the
 * root's name in Amber. Each entry is stored as an atomic colour that the LED picture reads.
 */
#include "controller/scales/ScalePicture.h"

#include "controller/profiles/ControllerProfiles.h"
#include "controller/leds/GlyphFont.h"
#include "engine/Scales.h"

std::atomic<int> scalePicture[scalePictureSize] {};

namespace
{
constexpr int firstPictureRow = 3;
constexpr int gridColumns = 8;
constexpr int rightGlyphColumn = 4;
constexpr int glyphWidth = 3;

bool lit (const Glyph* glyph, int row, int column)
{
    // Bit 2 of a row is column 0, so a three-bit row reads left to right; a missing glyph stays
    // unlit.
    return glyph != nullptr && ((glyph->rows[static_cast<std::size_t> (row)] >> (glyphWidth - 1 - column)) & 1) != 0;
}

void drawPicture (GlyphPair glyphs, int colour)
{
    const Glyph* left = findGlyph (glyphs.left);
    const Glyph* right = findGlyph (glyphs.right);
    for (int i = 0; i < scalePictureSize; ++i)
    {
        const int row = i / scalePictureColumns;
        const int column = i % scalePictureColumns;
        // Columns 0-2 hold the left glyph, column 3 stays dark and columns 4-6 hold the right
        // glyph.
        const bool on = column < glyphWidth ? lit (left, row, column)
                                            : column >= rightGlyphColumn && lit (right, row, column - rightGlyphColumn);
        scalePicture[i] = on ? colour : Off;
    }
}
} // namespace

std::uint8_t scalePicturePad (int index)
{
    // Entry 8 is row 1, column 1, which gives pad (3 + 1) * 8 + 1 = 33.
    return static_cast<std::uint8_t> ((firstPictureRow + index / scalePictureColumns) * gridColumns + index % scalePictureColumns);
}

GlyphPair rootGlyphs (int rootTone)
{
    const char* name = rootText (rootTone);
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
