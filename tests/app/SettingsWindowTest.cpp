/*
 * Checks the settings window's layout without opening a window. Each test builds a
 * SettingsComponent at the window's content size, with audio output callbacks that do nothing, and
 * compares the tab bar, close button, page heights and the About page's folder link against fixed
 * pixel values. Page contents are painted once before they are measured, because their height is
 * only set by the first paint.
 */
#include "SettingsFixture.h"
#include "TempFolder.h"

#include "app/Version.h"
#include "settings/SettingsWindow.h"

namespace
{
using SettingsWindowTest = SettingsPageTest;

// Windows need a display, which the application tests run without: opening,
// raising and closing the window are covered by the end-to-end test.
AudioOutActions noAudioOut()
{
    // Every callback does nothing, and the one taking an int returns a default juce::String, so
    // the component can be built without any audio device.
    return { [] {}, [] (int) { return juce::String(); }, [] (int) {}, [] (int) {}, [] (int) {} };
}

TEST_F (SettingsWindowTest, FiveTabsAboveTheCloseButton)
{
    SettingsComponent settings (nullptr, "/nowhere", noAudioOut());
    settings.setSize (SettingsWindow::contentWidth, SettingsWindow::contentHeight);
    auto& tabs = settings.getTabs();
    EXPECT_EQ (tabs.getTabNames(), (juce::StringArray { "Controller", "Playback", "Preferences", "Songs", "About" }));
    EXPECT_EQ (tabs.getTabBarDepth(), 30);
    EXPECT_EQ (tabs.getOrientation(), juce::TabbedButtonBar::TabsAtTop);
    // The tabs take the top 358 pixels. After the 30-pixel bar, that leaves 328 for a page, the
    // figure the next test uses. The close button starts 10 pixels below the tabs and ends 10
    // before the right edge (500 + 90 = 590).
    EXPECT_EQ (tabs.getBounds(), juce::Rectangle<int> (0, 0, 600, 358));
    EXPECT_EQ (settings.getCloseButton().getBounds(), juce::Rectangle<int> (500, 368, 90, 24));
}

// Each page's contents start 10000 high and shrink to their layout's height
// on the first paint; only pages taller than the 328 pixels below the tab
// bar scroll.
TEST_F (SettingsWindowTest, PagesShrinkToTheirHeightOnTheFirstPaintAndScroll)
{
    SettingsComponent settings (nullptr, "/nowhere", noAudioOut());
    settings.setSize (SettingsWindow::contentWidth, SettingsWindow::contentHeight);

    struct Case
    {
        ScrollingPage& page;
        int height;
    };
    const Case cases[] {
        { settings.getControllerPage(), 938 },
        { settings.getPlaybackPage(), 820 },
        { settings.getPrefPage(), 1240 },
        { settings.getSongsPage(), 540 },
        { settings.getAboutPage(), 420 },
    };
    for (const auto& c : cases)
    {
        // This is the area below the tab bar: 358 - 30 = 328.
        c.page.setSize (600, 328);
        EXPECT_EQ (c.page.getContents().getHeight(), 10000);
        paintOnce (c.page.getContents());
        EXPECT_EQ (c.page.getContents().getBounds(), juce::Rectangle<int> (0, 0, 590, c.height));
        // Every listed height is above 328, so each page must scroll.
        EXPECT_TRUE (c.page.getViewport().canScrollVertically()) << c.height;
        // Asking for y = height clamps to height minus the visible height, e.g. 540 - 328 = 212
        // for the Songs page in a 328-high view.
        c.page.getViewport().setViewPosition (0, c.height);
        EXPECT_EQ (c.page.getViewport().getViewPositionY(), c.height - c.page.getViewport().getViewHeight()) << c.height;
    }
}

TEST_F (SettingsWindowTest, TheFolderLinkShowsTheSettingsFolderBeforeAnySettingsFileExists)
{
    TempFolder folder;
    const juce::String path (folder.text());
    // The folder is new, so the link can only come from the path passed in, not from a saved
    // settings file.
    ASSERT_FALSE (juce::File (path).getChildFile ("Velka.xml").exists());
    AboutPageContents about (path);
    about.setSize (590, 10000);
    paintOnce (about);
    EXPECT_EQ (about.getFolderLink().getButtonText(), path);
    EXPECT_EQ (about.getFolderLink().getURL().getLocalFile(), juce::File (path));
    EXPECT_EQ (about.getFolderLink().getBounds(), juce::Rectangle<int> (10, 340, 580, 23));
    EXPECT_EQ (AboutPageContents::titleLine(), juce::String ("VELKA v") + VelkaVersion::text);
    EXPECT_EQ (AboutPageContents::frameworkLine(), "Made with JUCE framework v7.0.5, https://juce.com");
}
} // namespace
