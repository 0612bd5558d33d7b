#pragma once

#include <juce_graphics/juce_graphics.h>

// The product logo: a V beside a row of step bars, as one filled path.
juce::Path createLogoPath();
