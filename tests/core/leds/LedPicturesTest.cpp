// The glyph font, the number pictures and the overlay words, pad by pad.

#include "LedFixture.h"

#include "controller/leds/GlyphFont.h"

#include <string>

namespace
{
// One character per pad: '.' Off, 'R' Red, 'G' Green, 'A' Amber, '*' a pad
// the picture must not touch.
constexpr char colourLetters[] { '.', 'R', 'G', 'A' };
// Marks a pad the drawing must leave alone: pictures are prefilled with it and rowsOf prints it as
// '*'. Every other value must be 0 to 3 to index colourLetters.
constexpr int untouched = 7;

// Turns rowCount grid rows, from firstRow on, into eight-letter strings, reading pad r * 8 + c for
// row r and column c; row 4 column 2, for example, is pad 34.
std::vector<std::string> rowsOf (const int* picture, int firstRow, int rowCount)
{
    std::vector<std::string> rows;
    for (int r = firstRow; r < firstRow + rowCount; ++r)
    {
        std::string row;
        for (int c = 0; c < 8; ++c)
        {
            const int colour = picture[r * 8 + c];
            row += colour == untouched ? '*' : colourLetters[colour];
        }
        rows.push_back (row);
    }
    return rows;
}

struct NumberCase
{
    int value;
    std::vector<std::string> rows;
};

// Units are green in columns 5 to 7, tens amber in columns 2 to 4 and hundreds green in column 1,
// or columns 0 and 1 for 9. Unlit pads of rows 0 to 4 are written Off, and a zero tens digit
// appears only above 99, as for 105. The minus sign is a green pair in row 2 for -5 and -99, but
// one amber pad in column 0 for -100 and -199.
TEST (NumberPicture, DrawsHundredsTensAndUnitsWithTheirColumnColours)
{
    const NumberCase cases[] {
        { 0, { ".....GGG", ".....G.G", ".....G.G", ".....G.G", ".....GGG" } },
        { 7, { ".....GGG", ".......G", ".......G", ".......G", ".......G" } },
        { 42, { "..A.AGGG", "..A.A..G", "..AAAGGG", "....AG..", "....AGGG" } },
        { 105, { ".GAAAGGG", ".GA.AG..", ".GA.AGGG", ".GA.A..G", ".GAAAGGG" } },
        { 999, { "GGAAAGGG", "GGA.AG.G", "GGAAAGGG", ".G..A..G", "GGAAAGGG" } },
        { -5, { ".....GGG", ".....G..", "GG...GGG", ".......G", ".....GGG" } },
        { -99, { "..AAAGGG", "..A.AG.G", "GGAAAGGG", "....A..G", "..AAAGGG" } },
        { -100, { ".GAAAGGG", ".GA.AG.G", "AGA.AG.G", ".GA.AG.G", ".GAAAGGG" } },
        { -199, { ".GAAAGGG", ".GA.AG.G", "AGAAAGGG", ".G..A..G", ".GAAAGGG" } },
    };
    for (const auto& c : cases)
    {
        // Prefilling with the marker shows which pads drawNumber writes: rows 5 to 9 must still
        // read '*' afterwards.
        int picture[numPads];
        std::fill (std::begin (picture), std::end (picture), untouched);
        drawNumber (picture, c.value);
        EXPECT_EQ (rowsOf (picture, 0, 5), c.rows) << "value " << c.value;
        EXPECT_EQ (rowsOf (picture, 5, 5), std::vector<std::string> (5, "********")) << "value " << c.value;
    }
}

// These values lie outside -199 to 999, the span the previous test covers, and all ten rows must
// stay untouched.
TEST (NumberPicture, ValuesOutsideTheRangeLeaveThePictureUnchanged)
{
    for (const int value : { -200, 1000, -32768 })
    {
        int picture[numPads];
        std::fill (std::begin (picture), std::end (picture), untouched);
        drawNumber (picture, value);
        EXPECT_EQ (rowsOf (picture, 0, 10), std::vector<std::string> (10, "********")) << "value " << value;
    }
}

// The layout 0, 1 or 2 decides both the columns used and the colours, as the comments on the cases
// below describe.
struct KeyNumberCase
{
    int value;
    int layout;
    std::vector<std::string> rows; // grid rows 4 to 7
};

// drawKeyNumber writes into the fixture's modeFrame, so this test needs the fixture.
class KeyNumberPicture : public LedFixture {};

TEST_F (KeyNumberPicture, DrawsTensAndUnitsInEachLayout)
{
    const KeyNumberCase cases[] {
        // Property mode: columns 1-6, tens blank below 10, units 0 in full.
        { 0, 0, { "*...GGG*", "*...G.G*", "*...G.G*", "*...GGG*" } },
        { 60, 0, { "*A..GGG*", "*AAAG.G*", "*A.AG.G*", "*AAAGGG*" } },
        // The glyphs 10 to 12 carry the hundred in their first, green column.
        { 129, 0, { "*GAAGGG*", "*G.AG.G*", "*GA.GGG*", "*GAA..G*" } },
        { 111, 0, { "*G.A..G*", "*G.A..G*", "*G.A..G*", "*G.A..G*" } },
        // Magnification: all green, column 3 untouched, a units 1 not drawn.
        { 11, 1, { "..G*...*", "..G*...*", "..G*...*", "..G*...*" } },
        { 23, 1, { "GG.*GGG*", "..G*.GG*", ".G.*..G*", "GGG*GGG*" } },
        // Range length: columns 0-5.
        { 41, 2, { "A.A..G**", "A.A..G**", "AAA..G**", "..A..G**" } },
        // Above 129: the over glyph in both places, all green.
        { 130, 0, { "*......*", "*......*", "*......*", "*GGGGGG*" } },
        { 200, 2, { "......**", "......**", "......**", "GGGGGG**" } },
    };
    for (const auto& c : cases)
    {
        // Layout 0 draws into the PropertyMode frame and layouts 1 and 2 into the MainMode frame;
        // only that frame is prefilled and read back.
        const int frameMode = c.layout == 0 ? PropertyMode : MainMode;
        for (auto& cell : modeFrame[frameMode])
            cell = untouched;
        drawKeyNumber (c.value, c.layout);
        // Copies the frame cells into a plain array because rowsOf takes an int pointer.
        int picture[numPads];
        for (int pad = 0; pad < numPads; ++pad)
            picture[pad] = modeFrame[frameMode][pad];
        EXPECT_EQ (rowsOf (picture, 4, 4), c.rows) << "value " << c.value << " layout " << c.layout;
        // Rows 0 to 3 must stay untouched, so the number is drawn only in grid rows 4 to 7.
        EXPECT_EQ (rowsOf (picture, 0, 4), std::vector<std::string> (4, "********")) << "value " << c.value;
    }
}

// Two characters drawn side by side in one colour, the five rows expected and the value
// overlayCountdown must hold afterwards.
struct WordCase
{
    char left, right;
    int colour;
    std::vector<std::string> rows;
    int countdown;
};

class OverlayWord : public LedFixture {};

// The left letter fills columns 0 to 2 and the right one columns 4 to 6, with columns 3 and 7 Off.
// After the same clearOverlay, 'X','P' and 'N','G' leave overlayCountdown at 10 while 'B','Y'
// leaves it at 0.
TEST_F (OverlayWord, TwoLettersCoverTheTopFiveRows)
{
    const WordCase cases[] {
        { 'X', 'P', Green, { "G.G.GG..", "G.G.G.G.", ".G..GG..", "G.G.G...", "G.G.G..." }, 10 },
        { 'N', 'G', Amber, { "AA...AA.", "A.A.A...", "A.A.A.A.", "A.A.A.A.", "A.A..AA." }, 10 },
        { 'B', 'Y', Amber, { "AA..A.A.", "A.A.A.A.", "AA...A..", "A.A..A..", "AA...A.." }, 0 },
    };
    for (const auto& c : cases)
    {
        clearOverlay();
        showGlyph (c.left, c.right, c.colour);
        int picture[numPads];
        // Pads still at noOverlay count as untouched, so the check shows that showGlyph writes Off
        // into the rest of rows 0 to 4 and nothing below them.
        for (int pad = 0; pad < numPads; ++pad)
            picture[pad] = overlay[pad] == noOverlay ? untouched : overlay[pad].load();
        EXPECT_EQ (rowsOf (picture, 0, 5), c.rows) << c.left << c.right;
        EXPECT_EQ (rowsOf (picture, 5, 5), std::vector<std::string> (5, "********")) << c.left << c.right;
        EXPECT_EQ (overlayCountdown, c.countdown) << c.left << c.right;
    }
}

// Every glyph of the font against its picture, written out independently.
TEST (GlyphFont, EveryCharacterMatchesItsPicture)
{
    // Each picture gives five rows of three columns separated by '/', '#' for a lit pad and '.'
    // for an unlit one.
    const std::pair<char, const char*> pictures[] {
        { 'B', "##./#.#/##./#.#/##." }, { 'C', ".##/#../#../#../.##" }, { 'D', "##./#.#/#.#/#.#/##." },
        { 'G', ".##/#../#.#/#.#/.##" }, { 'H', "#.#/#.#/###/#.#/#.#" }, { 'I', "###/.#./.#./.#./###" },
        { 'K', "#.#/#.#/##./#.#/#.#" }, { 'L', "#../#../#../#../###" }, { 'M', "#.#/###/###/#.#/#.#" },
        { 'N', "##./#.#/#.#/#.#/#.#" }, { 'O', ".#./#.#/#.#/#.#/.#." }, { 'P', "##./#.#/##./#../#.." },
        { 'R', "##./#.#/##./#.#/#.#" }, { 'S', ".##/#../.#./..#/##." }, { 'T', "###/.#./.#./.#./.#." },
        { 'V', "#.#/#.#/#.#/#.#/.#." }, { 'W', "#.#/#.#/###/###/#.#" }, { 'X', "#.#/#.#/.#./#.#/#.#" },
        { 'Y', "#.#/#.#/.#./.#./.#." }, { 'A', ".#./#.#/###/#.#/#.#" }, { 'E', "###/#../###/#../###" },
        { 'F', "###/#../###/#../#.." }, { 'J', "..#/..#/..#/#.#/.#." }, { 'U', "#.#/#.#/#.#/#.#/.##" },
        { '#', ".../.#./###/.#./..." }, { '-', ".../.../###/.../..." }, { '<', "..#/.#./#../.#./..#" },
        { '>', "#../.#./..#/.#./#.." }, { '0', "###/#.#/#.#/#.#/###" }, { '1', "..#/..#/..#/..#/..#" },
        { '2', "###/..#/###/#../###" }, { '3', "###/..#/###/..#/###" }, { '4', "#.#/#.#/###/..#/..#" },
        { '5', "###/#../###/..#/###" }, { '6', "###/#../###/#.#/###" }, { '7', "###/..#/..#/..#/..#" },
        { '8', "###/#.#/###/#.#/###" }, { '9', "###/#.#/###/..#/###" },
    };
    for (const auto& [character, picture] : pictures)
    {
        const Glyph* glyph = findGlyph (character);
        ASSERT_NE (glyph, nullptr) << character;
        std::string drawn;
        // Each glyph row is a three-bit mask with the left column at bit value 4, the middle at 2
        // and the right at 1, so a row of 5 prints as '#.#'.
        for (const auto row : glyph->rows)
        {
            if (! drawn.empty())
                drawn += '/';
            for (int x = 0; x < 3; ++x)
                drawn += (row & (4 >> x)) != 0 ? '#' : '.';
        }
        EXPECT_EQ (drawn, picture) << character;
    }
    // A character with no glyph, here 'Q', yields a null pointer.
    EXPECT_EQ (findGlyph ('Q'), nullptr);
}
} // namespace
