/*
 * Builds a 3x5 pixel font at compile time from text patterns, and draws two glyphs side by side
 * into a 40-cell picture of five rows of eight cells. glyph turns each pattern into five row
 * bitmasks, and findGlyph searches the table by character. drawLetters first clears all 40 cells
 * to the unlit value, then drawGlyph sets only the lit pixels of each letter, so a glyph never
 * writes unlit cells itself.
 */
#include "controller/leds/GlyphFont.h"

#include <algorithm>

namespace
{
// Five rows of three pixels, '#' lit, separated by '/'.
constexpr Glyph glyph (char character, const char (&pattern)[20])
{
    // Rows start at zero, and only '#' sets a bit, so any other pattern character leaves its pixel
    // dark.
    Glyph g { character, {} };
    for (int row = 0; row < 5; ++row)
        for (int x = 0; x < 3; ++x)
            if (pattern[row * 4 + x] == '#')
                g.rows[static_cast<std::size_t> (row)] |= static_cast<std::uint8_t> (4 >> x);
    return g;
}

// Every character appears once, so the linear search in findGlyph returns the same glyph whatever
// the order.
constexpr std::array font {
    glyph ('B', "##./#.#/##./#.#/##."),
    glyph ('C', ".##/#../#../#../.##"),
    glyph ('D', "##./#.#/#.#/#.#/##."),
    glyph ('G', ".##/#../#.#/#.#/.##"),
    glyph ('H', "#.#/#.#/###/#.#/#.#"),
    glyph ('I', "###/.#./.#./.#./###"),
    glyph ('K', "#.#/#.#/##./#.#/#.#"),
    glyph ('L', "#../#../#../#../###"),
    glyph ('M', "#.#/###/###/#.#/#.#"),
    glyph ('N', "##./#.#/#.#/#.#/#.#"),
    glyph ('O', ".#./#.#/#.#/#.#/.#."),
    glyph ('P', "##./#.#/##./#../#.."),
    glyph ('R', "##./#.#/##./#.#/#.#"),
    glyph ('S', ".##/#../.#./..#/##."),
    glyph ('T', "###/.#./.#./.#./.#."),
    glyph ('V', "#.#/#.#/#.#/#.#/.#."),
    glyph ('W', "#.#/#.#/###/###/#.#"),
    glyph ('X', "#.#/#.#/.#./#.#/#.#"),
    glyph ('Y', "#.#/#.#/.#./.#./.#."),
    glyph ('A', ".#./#.#/###/#.#/#.#"),
    glyph ('E', "###/#../###/#../###"),
    glyph ('F', "###/#../###/#../#.."),
    glyph ('J', "..#/..#/..#/#.#/.#."),
    glyph ('U', "#.#/#.#/#.#/#.#/.##"),
    glyph ('#', ".../.#./###/.#./..."),
    glyph ('-', ".../.../###/.../..."),
    glyph ('<', "..#/.#./#../.#./..#"),
    glyph ('>', "#../.#./..#/.#./#.."),
    glyph ('0', "###/#.#/#.#/#.#/###"),
    glyph ('1', "..#/..#/..#/..#/..#"),
    glyph ('2', "###/..#/###/#../###"),
    glyph ('3', "###/..#/###/..#/###"),
    glyph ('4', "#.#/#.#/###/..#/..#"),
    glyph ('5', "###/#../###/..#/###"),
    glyph ('6', "###/#../###/#.#/###"),
    glyph ('7', "###/..#/..#/..#/..#"),
    glyph ('8', "###/#.#/###/#.#/###"),
    glyph ('9', "###/#.#/###/..#/###"),
};

void drawGlyph (int* picture, const Glyph* g, int firstColumn, int lit)
{
    // An unknown character arrives as nullptr, which leaves its columns at the unlit value
    // drawLetters filled in.
    if (g == nullptr)
        return;
    // A row is eight cells wide: pixel 2 of row 1 of the right letter (column 4) lands at 1 * 8 +
    // 4 + 2 = 14.
    for (int row = 0; row < 5; ++row)
        for (int x = 0; x < 3; ++x)
            if ((g->rows[static_cast<std::size_t> (row)] & (4 >> x)) != 0)
                picture[row * 8 + firstColumn + x] = lit;
}
} // namespace

const Glyph* findGlyph (char character)
{
    const auto* found = std::find_if (font.begin(), font.end(), [character] (const Glyph& g) { return g.character == character; });
    return found != font.end() ? found : nullptr;
}

void drawLetters (int* picture, char left, char right, int lit, int unlit)
{
    // This clearing is what leaves columns 3 and 7, and any character without a glyph, unlit.
    std::fill (picture, picture + 40, unlit);
    drawGlyph (picture, findGlyph (left), 0, lit);
    drawGlyph (picture, findGlyph (right), 4, lit);
}
