#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <span>

// Drawing and control conventions shared by the pages of the settings window.
namespace SettingsDrawing
{
constexpr int contentsWidth = 590;
constexpr int initialContentsHeight = 10000;
constexpr float fontHeight = 16.0f;

// A label: its rectangle, and whether it is also vertically centred (the
// others sit at the top of their rectangle). A width of zero or less is
// counted from the right edge of the contents: -60 means width - 60.
struct Label
{
    juce::String text;
    int x, y, width, height;
    bool centred;
};

int widthOf (int width, int contentsWidth);

// A section of a page: its title bar at height y.
struct Section
{
    const char* title;
    int y;
};

// Background, white, font height 16.
void beginPage (juce::Graphics& g, juce::Component& contents);

// The grey section bar with its title, 20 pixels high.
void drawSectionHeader (const juce::String& title, juce::Graphics& g, int y, int width);

void drawLabel (juce::Graphics& g, const Label& label, int contentsWidth);
void drawLabels (juce::Graphics& g, const std::vector<Label>& labels, int contentsWidth);

// A whole page: background, section bars and labels.
void drawPage (juce::Graphics& g, juce::Component& contents, std::span<const Section> sections,
               const std::vector<Label>& labels);

// An increment/decrement slider with an editable value box of 40 by 20 on its left.
void setUpIncDecSlider (juce::Slider& slider, double low, double high, double value);

// A read-only one-line field without caret, font height 16.
void setUpReadOnlyField (juce::TextEditor& field, const juce::String& text);
} // namespace SettingsDrawing
