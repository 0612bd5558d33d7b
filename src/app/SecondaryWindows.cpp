#include "app/SecondaryWindows.h"

// The Controller Screen and the script window arrive with their own issues;
// until then these keep their final names and signatures and create nothing.
// The settings window is made in src/settings.
juce::DocumentWindow* createControllerScreenWindow() { return nullptr; }
juce::DocumentWindow* createScriptWindow() { return nullptr; }
