#include "app/SecondaryWindows.h"

// The Controller Screen, the script window and the settings window arrive
// with their own issues; until then these keep their final names and
// signatures and create nothing.
juce::DocumentWindow* createControllerScreenWindow() { return nullptr; }
juce::DocumentWindow* createScriptWindow() { return nullptr; }
juce::DocumentWindow* createSettingsWindow() { return nullptr; }
