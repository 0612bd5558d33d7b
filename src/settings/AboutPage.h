#pragma once

#include "settings/ScrollingPage.h"

// The "About" tab: product, version, framework and trademark lines, the
// logos and a link that opens the folder of the settings file.
class AboutPageContents final : public juce::Component
{
public:
    explicit AboutPageContents (const juce::String& settingsFolderPath);

    void paint (juce::Graphics& g) override;

    static constexpr int pageHeight = 420;

    juce::HyperlinkButton& getFolderLink() { return folderLink; }

    // The title line, "VELKA v" and the version, e.g. "VELKA v0.9.0".
    static juce::String titleLine();
    // "Made with JUCE framework v7.0.5, " and the framework's web address.
    static juce::String frameworkLine();

private:
    juce::Image logo, vst, asio;
    juce::HyperlinkButton folderLink;
};

class AboutPage final : public PageOf<AboutPageContents>
{
public:
    using PageOf::PageOf;
};
