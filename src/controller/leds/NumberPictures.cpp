// Numbers drawn on the grid: a signed value over pads 0-39, and a value
// 0..129 on the key pads.

#include "controller/profiles/ControllerProfiles.h"
#include "controller/leds/GlyphFont.h"
#include "controller/leds/LedFeedback.h"

#include <array>
#include <cstdlib>

namespace
{
// Rows of `width` pixels, '#' lit, separated by '/'; bit width-1 is the left pixel.
template <std::size_t height, std::size_t length>
constexpr std::array<std::uint8_t, height> pixels (int width, const char (&pattern)[length])
{
    // Each row is width characters plus a separator: for width 2, row 1 pixel 1 reads index 4. Bit
    // width - 1 - x puts the left pixel in the highest bit.
    std::array<std::uint8_t, height> rows {};
    for (std::size_t row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
            if (pattern[row * static_cast<std::size_t> (width + 1) + static_cast<std::size_t> (x)] == '#')
                rows[row] |= static_cast<std::uint8_t> (1 << (width - 1 - x));
    return rows;
}

// The two-pixel hundreds column of a signed number.
constexpr int minusGlyph = 10;
constexpr int minusOneGlyph = 11;
// Indices 0 to 9 are the hundreds digit, with 0 blank so numbers under 100 leave the column dark.
// minusGlyph marks -1 to -99 and minusOneGlyph marks -100 to -199.
constexpr std::array<std::array<std::uint8_t, 5>, 12> hundredsGlyphs {
    pixels<5> (2, "../../../../.."),
    pixels<5> (2, ".#/.#/.#/.#/.#"),
    pixels<5> (2, "##/.#/##/#./##"),
    pixels<5> (2, "##/.#/##/.#/##"),
    pixels<5> (2, "##/##/##/.#/.#"),
    pixels<5> (2, "##/#./##/.#/##"),
    pixels<5> (2, "##/#./##/##/##"),
    pixels<5> (2, "##/.#/.#/.#/.#"),
    pixels<5> (2, "##/#./##/#./##"),
    pixels<5> (2, "##/##/##/.#/##"),
    pixels<5> (2, "../../##/../.."),
    pixels<5> (2, ".#/.#/##/.#/.#"),
};

// The limits follow from the two-pixel column: it holds one hundreds digit, or a minus sign
// carrying at most a one.
constexpr int lowestNumber = -199;
constexpr int highestNumber = 999;

void drawDigit (int* picture, int digit, int firstColumn)
{
    // digit is always 0 to 9 here, and the font holds '0' to '9', so g is never null. This picture
    // is a lit mask, so a lit pixel is stored as 1.
    const Glyph* g = findGlyph (static_cast<char> ('0' + digit));
    for (int row = 0; row < 5; ++row)
        for (int x = 0; x < 3; ++x)
            if ((g->rows[static_cast<std::size_t> (row)] & (4 >> x)) != 0)
                picture[row * 8 + firstColumn + x] = 1;
}

// The 3x4 glyphs of the key-area numbers: tens 0..12 (0 blank), then the
// over glyph; the units use the same glyphs, with 0 drawn in full.
constexpr int overGlyph = 13;
constexpr std::array<std::array<std::uint8_t, 4>, 14> keyGlyphs {
    pixels<4> (3, ".../.../.../..."),
    pixels<4> (3, "..#/..#/..#/..#"),
    pixels<4> (3, "##./..#/.#./###"),
    pixels<4> (3, "###/.##/..#/###"),
    pixels<4> (3, "#.#/#.#/###/..#"),
    pixels<4> (3, "###/##./..#/##."),
    pixels<4> (3, "#../###/#.#/###"),
    pixels<4> (3, "###/..#/..#/..#"),
    pixels<4> (3, "###/###/#.#/###"),
    pixels<4> (3, "###/#.#/###/..#"),
    pixels<4> (3, "###/###/###/###"),
    pixels<4> (3, "#.#/#.#/#.#/#.#"),
    pixels<4> (3, "###/#.#/##./###"),
    pixels<4> (3, ".../.../.../###"),
};
constexpr std::array<std::uint8_t, 4> unitsZero = pixels<4> (3, "###/#.#/#.#/###");
constexpr std::array<std::uint8_t, 4> blankKeyGlyph {};

struct KeyLayout
{
    int tensColumn;
    int unitsColumn;
    int frameMode;
    bool unitsOneBlank;
};

// Indexed by drawKeyNumber's layout argument 0, 1 or 2.
constexpr std::array<KeyLayout, 3> keyLayouts { {
    { 1, 4, PropertyMode, false },
    { 0, 4, MainMode, true },
    { 0, 3, MainMode, false },
} };

// Key numbers use four rows of eight pads starting at pad 32.
constexpr int firstKeyRowPad = 32;
constexpr int highestKeyNumber = 129;

void drawKeyGlyph (LedCell* frame, const std::array<std::uint8_t, 4>& rows, int firstColumn, const int (&colourOfColumn)[3])
{
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 3; ++x)
        {
            const bool lit = (rows[static_cast<std::size_t> (row)] & (4 >> x)) != 0;
            // Unlit cells are written Off, so a glyph fully replaces its three columns over the
            // four rows.
            frame[firstKeyRowPad + row * 8 + firstColumn + x] = lit ? colourOfColumn[x] : Off;
        }
}
} // namespace

void drawNumber (int* picture, int value)
{
    // Values out of range leave the picture untouched.
    if (value < lowestNumber || value > highestNumber)
        return;

    int lit[40] {};
    const int magnitude = std::abs (value);
    // Example: -150 has magnitude 150 and takes minusOneGlyph, with tens 5 and units 0. -42 takes
    // minusGlyph with 4 and 2.
    int hundreds = magnitude / 100;
    if (value < 0)
        hundreds = magnitude >= 100 ? minusOneGlyph : minusGlyph;
    const auto& column = hundredsGlyphs[static_cast<std::size_t> (hundreds)];
    for (int row = 0; row < 5; ++row)
        for (int x = 0; x < 2; ++x)
            lit[row * 8 + x] = (column[static_cast<std::size_t> (row)] >> (1 - x)) & 1;

    const int tens = magnitude / 10 % 10;
    // Tens are drawn only when nonzero or when there is a hundreds part, so 7 shows one digit and
    // 105 shows "105".
    if (magnitude >= 100 || tens != 0)
        drawDigit (lit, tens, 2);
    drawDigit (lit, magnitude % 10, 5);

    // The hundreds column's first pixel is Amber only for -100 to -199. Tens (columns 2-4) are
    // Amber, units (5-7) Green.
    const int firstColumnColour = value <= -100 ? Amber : Green;
    const int colourOfColumn[8] { firstColumnColour, Green, Amber, Amber, Amber, Green, Green, Green };
    for (int pad = 0; pad < 40; ++pad)
        picture[pad] = lit[pad] != 0 ? colourOfColumn[pad % 8] : Off;
}

void drawKeyNumber (int value, int layout)
{
    if (layout < 0 || layout >= static_cast<int> (keyLayouts.size()))
        return;
    const KeyLayout& shape = keyLayouts[static_cast<std::size_t> (layout)];
    LedCell* frame = modeFrame[shape.frameMode];

    // Out of range, the over glyph fills both positions in Green.
    if (value < 0 || value > highestKeyNumber)
    {
        const int green[3] { Green, Green, Green };
        drawKeyGlyph (frame, keyGlyphs[overGlyph], shape.tensColumn, green);
        drawKeyGlyph (frame, keyGlyphs[overGlyph], shape.unitsColumn, green);
        return;
    }

    // Values 0 to 129 give tens 0 to 12, each a valid keyGlyphs index. Tens 0 is blank, so 7 shows
    // only its units.
    const int tens = value / 10;
    const int units = value % 10;
    const bool allGreen = layout == 1;
    // Layout 1 is all Green. Otherwise the tens are Amber, except their first column, which turns
    // Green from 100 up.
    const int tensColours[3] { allGreen || value >= 100 ? Green : Amber, allGreen ? Green : Amber, allGreen ? Green : Amber };
    const int unitsColours[3] { Green, Green, Green };

    // keyGlyphs[0] is blank, so units 0 uses unitsZero: 10 shows "1" and a full zero. Layout 1
    // leaves units 1 blank.
    const auto& unitsRows = units == 0                              ? unitsZero
                            : units == 1 && shape.unitsOneBlank ? blankKeyGlyph
                                                                    : keyGlyphs[static_cast<std::size_t> (units)];
    drawKeyGlyph (frame, keyGlyphs[static_cast<std::size_t> (tens)], shape.tensColumn, tensColours);
    drawKeyGlyph (frame, unitsRows, shape.unitsColumn, unitsColours);
}
