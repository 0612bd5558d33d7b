#include "app/SecondaryWindows.h"

#include "app/MainComponent.h"
#include "display/ControllerScreen.h"
#include "script/JavaScriptWindow.h"

juce::DocumentWindow* createControllerScreenWindow() { return new ControllerScreenWindow(); }

juce::DocumentWindow* createScriptWindow()
{
    auto* main = MainComponent::getInstance();
    auto* host = main != nullptr ? main->getJavaScript() : nullptr;
    return host != nullptr ? new JavaScriptWindow (*host) : nullptr;
}

juce::DocumentWindow* createSettingsWindow() { return nullptr; }
