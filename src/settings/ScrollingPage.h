#pragma once

#include "settings/SettingsDrawing.h"

#include <memory>

// One tab of the settings window: a viewport over the page's contents, which
// scrolls vertically when the contents are taller than the page. The contents
// start 590 by 10000 and shrink to their real height when first painted.
class ScrollingPage : public juce::Component
{
public:
    explicit ScrollingPage (std::unique_ptr<juce::Component> pageContents);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Viewport& getViewport() { return viewport; }
    juce::Component& getContents() { return *contents; }

private:
    std::unique_ptr<juce::Component> contents;
    juce::Viewport viewport;
};

// Typed access to a page's contents, so each page names what it shows.
template <typename Contents>
class PageOf : public ScrollingPage
{
public:
    template <typename... Args>
    explicit PageOf (Args&&... args) : ScrollingPage (std::make_unique<Contents> (std::forward<Args> (args)...)) {}

    Contents& contents() { return static_cast<Contents&> (getContents()); }
};
