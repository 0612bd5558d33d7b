#include "settings/AudioOutActions.h"

// The audio output and its plug-in slots are not part of the application
// yet; until they are, the Playback page's audio buttons do nothing and the
// slots have no names. Each entry keeps the name of the operation it will call.
AudioOutActions applicationAudioOutActions()
{
    return {
        .showDeviceSelector = [] {},
        .pluginName = [] (int) { return juce::String(); },
        .chooseFile = [] (int) {},
        .openEditorWindow = [] (int) {},
        .unloadPlugin = [] (int) {},
    };
}
