/*
 * Tests the screen's pure geometry first: centring the square, placing each pad index in its grid
 * cell, and hit-testing points against pad bounds. It then tests ScreenFingers, which turns
 * pointer sources and the Alt and Ctrl keys into pads held down. The results are observed through
 * the keyboard fixture's padsDown and the recorder's count of screen refreshes.
 */
#include "KeyboardFixture.h"

#include "display/ScreenFingers.h"
#include "display/ScreenGeometry.h"

namespace
{
TEST (ScreenGeometryTest, TheSquareIsCentredWithGapsOfOneSixtieth)
{
    struct Case
    {
        int width, height;
        int x, y, side, gap;
    };
    // Worked cases: 600x400 gives a 400 side centred at x = 100 with gap 400 / 60 = 6; 400x601
    // centres at y = (601 - 400) / 2 = 100; 59x80 gives side 59, y = 10 and gap 0, the integer
    // division rounding down.
    const Case cases[] {
        { 400, 400, 0, 0, 400, 6 }, { 600, 400, 100, 0, 400, 6 }, { 400, 601, 0, 100, 400, 6 },
        { 59, 80, 0, 10, 59, 0 },   { 0, 0, 0, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto s = screenSquare (c.width, c.height);
        EXPECT_EQ (s.x, c.x) << c.width << "x" << c.height;
        EXPECT_EQ (s.y, c.y) << c.width << "x" << c.height;
        EXPECT_EQ (s.side, c.side) << c.width << "x" << c.height;
        EXPECT_EQ (s.gap, c.gap) << c.width << "x" << c.height;
    }
}

TEST (ScreenGeometryTest, PadsSitInTheirCellsAsOnTheController)
{
    // Indices 0..63 fill rows 2..9 and columns 1..8 (row index / 8 + 2, column index % 8 + 1).
    // Indices 64..71 fill row 1, 72..79 fill column 9 on rows 2..9, and 80 sits in the corner cell
    // (1, 9).
    const std::pair<int, GridCell> cases[] {
        { 0, { 2, 1 } },  { 7, { 2, 8 } },  { 8, { 3, 1 } },  { 63, { 9, 8 } }, { 64, { 1, 1 } },
        { 71, { 1, 8 } }, { 72, { 2, 9 } }, { 79, { 9, 9 } }, { 80, { 1, 9 } },
    };
    for (const auto& [index, cell] : cases)
    {
        EXPECT_EQ (padCell (index).row, cell.row) << index;
        EXPECT_EQ (padCell (index).column, cell.column) << index;
    }
}

TEST (ScreenGeometryTest, OnlyPointsStrictlyInsideAPadHitIt)
{
    PadBounds bounds[numPads] {};
    bounds[5] = { 10, 20, 30, 40 };
    bounds[6] = { 40, 20, 30, 40 }; // shares the edge line x = 40 with pad 5
    bounds[7] = { 10, 20, 30, 40 }; // the same square as pad 5, later in order

    // Pad 5 covers x 10..40 and y 20..60. A point on any edge line misses, and 255 means no pad.
    // Pad 6 starts beyond x = 40. Pad 7 never wins, because the lower index is found first.
    const std::tuple<int, int, int> cases[] {
        { 11, 21, 5 },   { 39, 59, 5 },   { 10, 30, 255 }, { 40, 30, 255 }, { 20, 20, 255 },
        { 20, 60, 255 }, { 41, 30, 6 },   { 0, 0, 255 },   { 200, 200, 255 },
    };
    for (const auto& [x, y, pad] : cases)
        EXPECT_EQ (padAtPoint (bounds, x, y), pad) << x << "," << y;
}

using ScreenFingersTest = KeyboardFixture;

TEST_F (ScreenFingersTest, EachSourceHoldsOnePadUntilItGoesUp)
{
    ScreenFingers fingers;
    fingers.sourceDown (0, 5);
    fingers.sourceDown (0, 6); // a second down without an up in between
    fingers.sourceDown (3, 20);
    fingers.sourceDown (1, 255);
    fingers.sourceDown (10, 21); // sources above 9 are not used
    fingers.sourceDown (-1, 22);
    // Source 0 keeps pad 5 despite its second down, source 1 pointing at 255 holds nothing, and
    // sources 10 and -1 are ignored.
    EXPECT_EQ (padsDown(), (std::set<int> { 5, 20 }));

    fingers.sourceUp (0);
    EXPECT_EQ (padsDown(), std::set<int> { 20 });
    const auto refreshes = recorder.screenRefreshes;
    fingers.sourceUp (0);
    fingers.sourceUp (1);
    EXPECT_EQ (recorder.screenRefreshes, refreshes) << "an up without a pad sends nothing";
}

TEST_F (ScreenFingersTest, AltAndCtrlAreFingersAtTheMouse)
{
    ScreenFingers fingers;
    fingers.sourceDown (0, 5);
    // The arguments are Alt, Ctrl and the pad under the mouse. Each key that goes down presses the
    // pad under the mouse at that moment and remembers it.
    fingers.modifiersChanged (true, false, 6);
    fingers.modifiersChanged (true, true, 7);
    EXPECT_EQ (padsDown(), (std::set<int> { 5, 6, 7 }));
    EXPECT_EQ (fingers.altKeyPad, 6);
    EXPECT_EQ (fingers.ctrlKeyPad, 7);

    // Releasing Alt releases the pad it pressed (6), not the pad now under the mouse (9).
    fingers.modifiersChanged (false, true, 9);
    EXPECT_EQ (padsDown(), (std::set<int> { 5, 7 }));
    fingers.modifiersChanged (false, false, 9);
    EXPECT_EQ (padsDown(), std::set<int> { 5 });
}

TEST_F (ScreenFingersTest, AModifierBetweenPadsPressesAndReleasesNothing)
{
    ScreenFingers fingers;
    fingers.modifiersChanged (true, false, 255);
    EXPECT_TRUE (fingers.altKeyDown);
    // With Alt pressed over no pad, nothing is held, and moving onto pad 12 while Alt stays down
    // does not press it.
    fingers.modifiersChanged (true, false, 12); // still down: the mouse moved, no new press
    fingers.modifiersChanged (false, false, 12);
    EXPECT_EQ (recorder.screenRefreshes, 0);
    EXPECT_TRUE (padsDown().empty());
}

TEST_F (ScreenFingersTest, GoingAwayReleasesEveryHeldPad)
{
    {
        // Destroying the object at the end of this scope must release the pointer pads and the
        // modifier pads alike.
        ScreenFingers fingers;
        fingers.sourceDown (0, 1);
        fingers.sourceDown (9, 2);
        fingers.modifiersChanged (true, true, 3);
        EXPECT_EQ (padsDown(), (std::set<int> { 1, 2, 3 }));
    }
    EXPECT_TRUE (padsDown().empty());
}
} // namespace
