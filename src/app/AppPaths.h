#pragma once

#include <juce_core/juce_core.h>

// Where Velka keeps its settings, resume and script files. The folder is the
// per-user "Velka" folder, unless the command line option --settings-dir DIR
// or the environment variable VELKA_SETTINGS_DIR names another one. Under a
// session manager the session's folder takes the place of all of them.
namespace AppPaths
{
// Reads --settings-dir and a song file from the command line (once, at start-up).
void configure (const juce::StringArray& commandLine);
// The folder the session manager gave, from its open on.
void useSessionFolder (const juce::File& folder);

juce::File settingsFolder();
// The song file named on the command line (a full path), or empty.
juce::String songToOpen();
juce::File desktopFolder();
}
