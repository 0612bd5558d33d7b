#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Creators of the three secondary windows. Each window deletes itself when
// closed; the main component only keeps safe pointers to them. A creator
// returns null while its window does not exist yet.
juce::DocumentWindow* createControllerScreenWindow();
juce::DocumentWindow* createScriptWindow();
juce::DocumentWindow* createSettingsWindow();
