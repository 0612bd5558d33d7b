#pragma once

#include <juce_graphics/juce_graphics.h>

// The About page's pictures, made once and kept in the image cache: the
// application logo (512 by 512) and two plain compatibility badges of our own
// drawing for VST (481 by 309) and ASIO (474 by 302).
juce::Image logoImage();
juce::Image vstImage();
juce::Image asioImage();
