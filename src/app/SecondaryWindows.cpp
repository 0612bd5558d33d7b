#include "app/SecondaryWindows.h"

#include "app/MainComponent.h"
#include "display/ControllerScreen.h"
#include "script/JavaScriptWindow.h"

// The settings window's creator lives with the window, in src/settings.
juce::DocumentWindow* createControllerScreenWindow() { return new ControllerScreenWindow(); }

juce::DocumentWindow* createScriptWindow()
{
    auto* main = MainComponent::getInstance();
    auto* host = main != nullptr ? main->getJavaScript() : nullptr;
    return host != nullptr ? new JavaScriptWindow (*host) : nullptr;
}
