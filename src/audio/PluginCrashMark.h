#pragma once

#include <juce_core/juce_core.h>

// A plug-in that ends the program while it renders is marked: the crash
// handler adds its file to a mark file beside the settings, and later starts
// do not load it until the user picks it again.
namespace plugincrash
{
inline constexpr const char* markName = "Velka.plugin-crashed";
inline constexpr int maxSlots = 4;

// Sets the program's crash handler; the mark is the file `mark`.
void install (const juce::File& mark);

// Message thread, before a slot's plug-in is created: the file it comes from.
void setSlotFile (int slot, const juce::String& file);

// Audio thread: which slot renders now; -1 when none.
void setRendering (int slot);

// The plug-in files a mark names, one a line.
juce::StringArray markedFiles (const juce::File& mark);

// The user picked the file again: the installed mark forgets it.
void forget (const juce::String& file);
} // namespace plugincrash
