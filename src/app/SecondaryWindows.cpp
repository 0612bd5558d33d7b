#include "app/SecondaryWindows.h"

#include "display/ControllerScreen.h"

juce::DocumentWindow* createControllerScreenWindow() { return new ControllerScreenWindow(); }

// The script window and the settings window arrive with their own issues;
// until then these keep their final names and signatures and create nothing.
juce::DocumentWindow* createScriptWindow() { return nullptr; }
juce::DocumentWindow* createSettingsWindow() { return nullptr; }
