/*
 * Draws the parts every settings page shares and sets up the controls they share. The page
 * background comes first, then grey section bars across the full contents width, then white labels
 * at font height 16. drawPage runs these steps in that order, so labels paint over any bar they
 * overlap.
 */
#include "settings/SettingsDrawing.h"

namespace SettingsDrawing
{
// With contents 590 wide, a width of -60 gives 530 and 0 gives 590; a positive width is used as it
// stands.
int widthOf (int width, int contentsWidth)
{
    return width > 0 ? width : contentsWidth + width;
}

void beginPage (juce::Graphics& g, juce::Component& contents)
{
    g.fillAll (contents.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colour (0xffffffff));
    g.setFont (fontHeight);
}

void drawSectionHeader (const juce::String& title, juce::Graphics& g, int y, int width)
{
    g.setColour (juce::Colour (0xff696969));
    g.fillRect (0, y, width, 20);
    // The title ends in white, so labels drawn after a header stay white.
    g.setColour (juce::Colour (0xffffffff));
    g.drawText (title, 10, y, width, 20, juce::Justification::centredLeft, true);
}

void drawLabel (juce::Graphics& g, const Label& label, int contentsWidth)
{
    // Uncentred labels sit at the top of their rectangle, so a tall rectangle leaves its text at
    // the top.
    const auto justification = label.centred ? juce::Justification::centredLeft : juce::Justification::topLeft;
    g.drawText (label.text, label.x, label.y, widthOf (label.width, contentsWidth), label.height, justification, true);
}

void drawLabels (juce::Graphics& g, const std::vector<Label>& labels, int contentsWidth)
{
    for (const auto& label : labels)
        drawLabel (g, label, contentsWidth);
}

void setUpIncDecSlider (juce::Slider& slider, double low, double high, double value)
{
    slider.setSliderStyle (juce::Slider::IncDecButtons);
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 40, 20);
    // An interval of 1.0 keeps the value whole.
    slider.setRange (low, high, 1.0);
    // dontSendNotification: setting the starting value does not run the slider's change callback.
    slider.setValue (value, juce::dontSendNotification);
}

void setUpReadOnlyField (juce::TextEditor& field, const juce::String& text)
{
    field.setReadOnly (true);
    field.setCaretVisible (false);
    field.setFont (fontHeight);
    field.setText (text, juce::dontSendNotification);
}

void drawPage (juce::Graphics& g, juce::Component& contents, std::span<const Section> sections,
               const std::vector<Label>& labels)
{
    const int w = contents.getWidth();
    beginPage (g, contents);
    for (const auto& section : sections)
        drawSectionHeader (section.title, g, section.y, w);
    drawLabels (g, labels, w);
}
} // namespace SettingsDrawing
