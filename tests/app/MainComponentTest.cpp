#include "TempFolder.h"

#include "app/AppPaths.h"
#include "app/MainComponent.h"

#include <gtest/gtest.h>

namespace
{
// The main component as built at start-up, before its window is shown or
// painted: a click on a button's place must find that button, or a click
// that comes before the first paint (or when a paint never comes) is lost.
TEST (MainComponentTest, EveryButtonIsInItsPlaceBeforeTheFirstPaint)
{
    TempFolder folder;
    juce::StringArray commandLine { "--settings-dir" };
    commandLine.add (juce::String (folder.text()));
    AppPaths::configure (commandLine);

    struct Case
    {
        const char* text;
        int x, y; // the middle of the button
    };
    const Case cases[] {
        { "CTRL SCREEN", 61, 137 }, { "JAVASCRIPT", 174, 137 },
        { "PANIC !", 61, 183 },     { "SETTINGS", 174, 183 }, { "EXIT", 287, 183 },
    };

    MainComponent main;
    main.setVisible (true); // as the window's content, yet on no screen
    for (const auto& c : cases)
    {
        auto* button = dynamic_cast<juce::TextButton*> (main.getComponentAt (c.x, c.y));
        ASSERT_NE (button, nullptr) << c.text;
        EXPECT_EQ (button->getButtonText(), c.text);
    }
}
} // namespace
