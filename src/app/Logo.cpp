/*
 * Builds the logo as one path: the V as a closed outline plus eight rectangles on a shared base
 * line. The icon scales that path into an inset square and paints it over a rounded background.
 */
#include "app/Logo.h"

#include <array>

namespace
{
// The V, as one closed outline (x, y pairs).
constexpr std::array<float, 14> vOutline { 0, 0, 14, 0, 25, 34, 36, 0, 50, 0, 32, 50, 18, 50 };

// Eight step bars standing on one base line, a short melody.
constexpr std::array<float, 8> barHeights { 20, 32, 14, 44, 26, 38, 50, 30 };
constexpr float barsLeft = 58.0f, barPitch = 12.0f, barWidth = 9.0f, baseLine = 50.0f;
} // namespace

juce::Path createLogoPath()
{
    juce::Path path;
    path.startNewSubPath (vOutline[0], vOutline[1]);
    // The points are taken in pairs after the first, giving seven corners.
    for (size_t i = 2; i < vOutline.size(); i += 2)
        path.lineTo (vOutline[i], vOutline[i + 1]);
    path.closeSubPath();

    for (size_t i = 0; i < barHeights.size(); ++i)
        path.addRectangle (barsLeft + barPitch * static_cast<float> (i), baseLine - barHeights[i], barWidth, barHeights[i]);

    return path;
}

juce::Path LogoIcon::logoInSquare (float side)
{
    auto path = createLogoPath();
    const auto inset = side * margin;
    // For a side of 128, the inset is 12, so the logo fits a 104-unit square.
    const juce::Rectangle<float> area (inset, inset, side - 2 * inset, side - 2 * inset);
    path.applyTransform (path.getTransformToScaleToFit (area, true, juce::Justification::centred));
    return path;
}

juce::Image LogoIcon::image (int side)
{
    const auto s = static_cast<float> (side);
    // Clearing the image to transparent leaves the parts outside the rounded corners see-through.
    juce::Image image (juce::Image::ARGB, side, side, true);
    juce::Graphics g (image);
    g.setColour (juce::Colour (background));
    g.fillRoundedRectangle (0.0f, 0.0f, s, s, s * cornerRadius);
    g.setColour (juce::Colour (foreground));
    g.fillPath (logoInSquare (s));
    return image;
}
