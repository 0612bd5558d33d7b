#pragma once

#include <atomic>
#include <cstdint>

// The Scale-mode panel picture: rows 3 to 7, columns 0 to 6 of the grid
// (pads 24-30, 32-38, 40-46, 48-54, 56-62), holding two 3x5 glyphs.
constexpr int scalePictureColumns = 7;
constexpr int scalePictureSize = 35;
extern std::atomic<int> scalePicture[scalePictureSize];

// The pad of picture entry `index`.
std::uint8_t scalePicturePad (int index);

// The two glyphs of the current scale's code (Red) or the current root's
// name (Amber) into the picture.
void drawScaleCode();
void drawRootName();

// The two glyph characters of a root's name: its letter and '#' or a blank;
// two minus signs when out of range.
struct GlyphPair
{
    char left, right;
};
GlyphPair rootGlyphs (int rootTone);
GlyphPair scaleCodeGlyphs (int type);
