/*
 * Lays out the centred square and each pad's cell in it, and hit-tests a point against pad bounds
 * in pad order.
 */
#include "display/ScreenGeometry.h"

#include <algorithm>

ScreenSquare screenSquare (int width, int height)
{
    const int side = std::max (0, std::min (width, height));
    // Example: 1920 x 1080 gives side 1080, x 420, y 0, gap 18; a negative size clamps the side to
    // 0.
    return { (width - side) / 2, (height - side) / 2, side, side / 60 };
}

GridCell padCell (int index)
{
    if (index < firstTopRowPad)
        return { index / 8 + 2, index % 8 + 1 };
    if (index < playPad)
        return { 1, index - firstTopRowPad + 1 };
    if (index < numPads)
        return { index - playPad + 2, screenCells };
    // Every index from numPads up, the spacer included, lands in row 1, last column.
    return { 1, screenCells };
}

std::uint8_t padAtPoint (const PadBounds (&bounds)[numPads], int x, int y)
{
    for (std::uint8_t pad = 0; pad < numPads; ++pad)
    {
        const auto& b = bounds[pad];
        if (b.x < x && x < b.x + b.width && b.y < y && y < b.y + b.height)
            return pad;
    }
    return 255;
}
