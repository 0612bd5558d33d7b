/*
 * Draws the About tab: a header, text lines, the three cached pictures, then a second header above
 * a link to the settings folder. The pictures are fetched once in the constructor and kept as
 * members. paint places the link and draws everything else on each repaint.
 */
#include "settings/AboutPage.h"

#include "app/Version.h"
#include "settings/AboutImages.h"

namespace
{
constexpr const char* productName = "VELKA";
constexpr const char* contactLine = "https://velka.example.org    contact@velka.example.org";
constexpr const char* frameworkAddress = "https://juce.com";

void drawFitted (juce::Graphics& g, const juce::Image& image, int x, int y, int w, int h)
{
    // RectanglePlacement::centred scales the picture to fit the box, keeps its proportions and
    // centres it. The 481 by 309 VST badge in a 100 by 80 box comes out about 100 by 64, with 8
    // pixels free above and below.
    g.drawImageWithin (image, x, y, w, h, juce::RectanglePlacement::centred);
}
} // namespace

AboutPageContents::AboutPageContents (const juce::String& settingsFolderPath)
    : logo (logoImage()), vst (vstImage()), asio (asioImage()),
      folderLink (settingsFolderPath, juce::URL (juce::File (settingsFolderPath)))
{
    folderLink.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (folderLink);
}

juce::String AboutPageContents::titleLine()
{
    return juce::String (productName) + " v" + VelkaVersion::text;
}

juce::String AboutPageContents::frameworkLine()
{
    // The framework's version text without its leading word "JUCE".
    const auto version = juce::SystemStats::getJUCEVersion().fromFirstOccurrenceOf (" ", false, false);
    return "Made with JUCE framework " + version + ", " + frameworkAddress;
}

void AboutPageContents::paint (juce::Graphics& g)
{
    using namespace SettingsDrawing;
    const int w = getWidth();
    beginPage (g, *this);
    drawSectionHeader ("About", g, 10, w);
    g.setColour (juce::Colours::white);
    drawLabels (g,
                { { titleLine(), 10, 40, -10, 20, false },
                  { contactLine, 10, 70, -10, 20, false },
                  { frameworkLine(), 10, 100, -10, 20, false },
                  { "VST is a trademark of Steinberg Media Technologies GmbH,", 10, 130, -10, 20, false },
                  { "registered in Europe and other countries.", 10, 150, -10, 20, false },
                  { "ASIO is a registered trademark of Steinberg Media Technologies GmbH.", 10, 180, -10, 20, false } },
                w);
    drawFitted (g, logo, 10, 210, 80, 80);
    drawFitted (g, vst, 110, 210, 100, 80);
    drawFitted (g, asio, 230, 210, 100, 80);
    drawSectionHeader ("Setting File Location", g, 310, w);
    // The link gets its bounds at each paint from the current width: 10 pixels in from the left,
    // reaching the right edge.
    folderLink.setBounds (10, 340, w - 10, 23);
    g.setColour (juce::Colours::white);
    drawLabel (g, { "(Setting file will be updated when this application is about to close.)", 10, 370, -10, 20, false }, w);
    setSize (contentsWidth, pageHeight);
}
