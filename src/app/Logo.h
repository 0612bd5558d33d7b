#pragma once

#include <juce_graphics/juce_graphics.h>

// The product logo: a V beside a row of step bars, as one filled path.
juce::Path createLogoPath();

// The application icon: the logo in white on a dark square with rounded
// corners. The window, the About page and the icon files of the installed
// program all show it.
namespace LogoIcon
{
constexpr juce::uint32 background = 0xff202020;
constexpr juce::uint32 foreground = 0xffffffff;
// Of the square's side: the corner radius, and the margin around the logo.
constexpr float cornerRadius = 0.125f;
constexpr float margin = 0.09375f;

// The logo scaled into a square of the given side.
juce::Path logoInSquare (float side);
juce::Image image (int side);
} // namespace LogoIcon
