#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// What the Playback page asks of the audio output: the device dialog and, per
// plug-in slot (0 to 3), its name, "Load", the editor window and unloading
// with the name cleared.
struct AudioOutActions
{
    std::function<void()> showDeviceSelector;
    std::function<juce::String (int slot)> pluginName;
    std::function<void (int slot)> chooseFile;
    std::function<void (int slot)> openEditorWindow;
    std::function<void (int slot)> unloadPlugin;
};

// The actions of the application's audio output.
AudioOutActions applicationAudioOutActions();
