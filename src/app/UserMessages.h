#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What Velka has to tell the user: a message box while it has windows, a
// line on the standard error when it runs without any.
namespace UserMessages
{
void setWindowless (bool windowless);
bool isWindowless();

void show (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text);
} // namespace UserMessages
