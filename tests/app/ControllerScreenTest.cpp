/*
 * Checks ControllerScreen's pad layout at several window shapes, and which pad it reports for
 * points inside pads, on their edges, in gaps and outside the grid. Both tests read the pads'
 * bounds from the screen's child components by index. A point that hits no pad is reported as 255.
 */
#include "display/ControllerScreen.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
juce::Rectangle<int> padBounds (const ControllerScreen& screen, int index)
{
    return screen.getChildComponent (index)->getBounds();
}

// The grid as laid out by the component itself, at several window shapes:
// square pads in a centred square, gaps of S/60, the spacer in the corner.
TEST (ControllerScreenTest, PadsAreSquareAndCentredAtEveryWindowShape)
{
    ControllerScreen screen;
    const std::pair<int, int> shapes[] { { 400, 400 }, { 760, 560 }, { 300, 620 }, { 901, 900 } };
    for (const auto& [width, height] : shapes)
    {
        SCOPED_TRACE (std::to_string (width) + "x" + std::to_string (height));
        screen.setSize (width, height);
        // For 760x560: side 560 and gap 9, so left is 100 + 18 = 118, top is 0 + 18 = 18, and the
        // grid's right edge lies near 118 + 560 - 36 = 642.
        const int side = std::min (width, height);
        const int gap = side / 60;
        const int left = (width - side) / 2 + 2 * gap;
        const int top = (height - side) / 2 + 2 * gap;

        const auto topLeft = padBounds (screen, 64);
        const auto bottomRight = padBounds (screen, 79);
        EXPECT_NEAR (topLeft.getX(), left, 1);
        EXPECT_NEAR (topLeft.getY(), top, 1);
        EXPECT_NEAR (bottomRight.getRight(), left + side - 4 * gap, 1);
        EXPECT_NEAR (bottomRight.getBottom(), top + side - 4 * gap, 1);

        for (int i = 0; i <= numPads; ++i)
        {
            const auto b = padBounds (screen, i);
            // Rounding may leave a pad one pixel wider than high, or the other way round.
            EXPECT_LE (std::abs (b.getWidth() - b.getHeight()), 1) << "pad " << i;
        }
        EXPECT_NEAR (padBounds (screen, 1).getX() - padBounds (screen, 0).getRight(), gap, 1);
        EXPECT_NEAR (padBounds (screen, 8).getY() - padBounds (screen, 0).getBottom(), gap, 1);
        // Child 80 shares its row with child 64 and its column with child 72.
        EXPECT_EQ (padBounds (screen, 80).getY(), topLeft.getY());
        EXPECT_EQ (padBounds (screen, 80).getX(), padBounds (screen, 72).getX());
        EXPECT_EQ (padBounds (screen, 72).getY(), padBounds (screen, 0).getY());
        EXPECT_EQ (padBounds (screen, 79).getY(), padBounds (screen, 56).getY());
    }
}

TEST (ControllerScreenTest, EdgeLinesAndGapsHitNoPad)
{
    ControllerScreen screen;
    screen.setSize (400, 400);
    const auto pad0 = padBounds (screen, 0);
    const auto pad79 = padBounds (screen, 79);
    const auto spacer = padBounds (screen, 80);

    // Only interior points hit a pad. The pad's left and top edge lines miss, and so does its
    // right edge, which lies one past the pad's last pixel.
    EXPECT_EQ (screen.padAtPoint (pad0.getX() + 1, pad0.getY() + 1), 0);
    EXPECT_EQ (screen.padAtPoint (pad0.getX(), pad0.getCentreY()), 255);
    EXPECT_EQ (screen.padAtPoint (pad0.getCentreX(), pad0.getY()), 255);
    EXPECT_EQ (screen.padAtPoint (pad0.getRight(), pad0.getCentreY()), 255);
    EXPECT_EQ (screen.padAtPoint (pad0.getRight() + 1, pad0.getCentreY()), 255) << "in the gap";
    // The bottom-right pad is hit at its last pixel, right up against its far corner.
    EXPECT_EQ (screen.padAtPoint (pad79.getRight() - 1, pad79.getBottom() - 1), 79);
    EXPECT_EQ (screen.padAtPoint (spacer.getCentreX(), spacer.getCentreY()), 255);
    EXPECT_EQ (screen.padAtPoint (0, 0), 255);
}
} // namespace
