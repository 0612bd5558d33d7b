#pragma once

#include "controller/input/PadInput.h"

#include <cstdint>

// The geometry of the on-screen controller: a square of 9 x 9 cells centred
// in the screen, the cell of each pad, and which pad a point falls on.

struct PadBounds
{
    int x = 0, y = 0, width = 0, height = 0;
};

// The square of side S (the smaller of width and height) centred in the
// screen, the spare space split with the odd pixel on the right or bottom,
// and the gap g = S / 60 between cells; the grid sits inside the square
// inset by 2g.
struct ScreenSquare
{
    int x, y, side, gap;
};
ScreenSquare screenSquare (int width, int height);

// Pads 0..79 and the spacer (80) in their cells: row 1 holds pads 64-71 and
// the spacer, rows 2-9 the grid with pads 72-79 in column 9. Rows and
// columns count from 1.
constexpr int screenCells = 9;
constexpr int spacerIndex = numPads;
struct GridCell
{
    int row, column;
};
GridCell padCell (int index);

// The first pad 0..79 whose bounds strictly contain the point (on an edge
// line is outside), 255 for none.
std::uint8_t padAtPoint (const PadBounds (&bounds)[numPads], int x, int y);
