#include "MessagePump.h"
#include "ScriptedPluginDialogs.h"

#include "audio/PluginHost.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using namespace std::chrono_literals;
const juce::String fixtureBundle { VELKA_TEST_PLUGIN };

// Needs a display with a window manager (ctest runs it under its own Xvfb
// and twm as app_plugin_window).
TEST (PluginWindowTest, TheEditorWindowShowsTheSlotsOneEditorAndCloses)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    ScriptedPluginDialogs::Log log;
    PluginHost slot;
    slot.setSlotIndex (2);
    slot.setDialogs (std::make_unique<ScriptedPluginDialogs> (log, fixtureBundle));
    slot.chooseFile();
    ASSERT_TRUE (slot.isLoaded());
    auto* editor = slot.getEditor();
    ASSERT_NE (editor, nullptr);

    slot.openEditorWindow();
    auto* window = slot.getEditorWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "VELKA Plug-in 3");
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (editor->getParentComponent(), window->getContentComponent());
    EXPECT_EQ (window->getContentComponent()->getBounds(), editor->getLocalBounds());
    pumpUntil ([] { return false; }, 200ms);

    // "Window" again brings the same window forward.
    slot.openEditorWindow();
    EXPECT_EQ (slot.getEditorWindow(), window);

    // Closing deletes the window; the editor stays with the slot and shows
    // again in a new window.
    window->closeButtonPressed();
    EXPECT_EQ (slot.getEditorWindow(), nullptr);
    EXPECT_EQ (slot.getEditor(), editor);
    slot.openEditorWindow();
    ASSERT_NE (slot.getEditorWindow(), nullptr);
    EXPECT_EQ (editor->getParentComponent(), slot.getEditorWindow()->getContentComponent());
    pumpUntil ([] { return false; }, 200ms);

    // Loading again closes the first plug-in's window before unloading it.
    slot.scanChosenFile (fixtureBundle);
    EXPECT_EQ (slot.getEditorWindow(), nullptr);
    EXPECT_TRUE (slot.isLoaded());
    EXPECT_TRUE (log.warnings.isEmpty());
}
} // namespace
