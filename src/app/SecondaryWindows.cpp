#include "app/SecondaryWindows.h"

#include "app/MainComponent.h"
#include "script/JavaScriptWindow.h"

// The Controller Screen and the settings window arrive with their own
// issues; until then these keep their final names and signatures and create
// nothing.
juce::DocumentWindow* createControllerScreenWindow() { return nullptr; }

juce::DocumentWindow* createScriptWindow()
{
    auto* main = MainComponent::getInstance();
    auto* host = main != nullptr ? main->getJavaScript() : nullptr;
    return host != nullptr ? new JavaScriptWindow (*host) : nullptr;
}

juce::DocumentWindow* createSettingsWindow() { return nullptr; }
