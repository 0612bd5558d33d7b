/*
 * Wraps one page's contents in a viewport that fills the whole tab and scrolls only vertically.
 */
#include "settings/ScrollingPage.h"

ScrollingPage::ScrollingPage (std::unique_ptr<juce::Component> pageContents) : contents (std::move (pageContents))
{
    contents->setSize (SettingsDrawing::contentsWidth, SettingsDrawing::initialContentsHeight);
    // False leaves ownership with contents, so the viewport never deletes it.
    viewport.setViewedComponent (contents.get(), false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
}

void ScrollingPage::paint (juce::Graphics&)
{
    viewport.setBounds (getLocalBounds());
}

void ScrollingPage::resized()
{
    viewport.setBounds (getLocalBounds());
}
