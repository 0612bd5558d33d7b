/*
 * Binds the Playback page's audio actions to the application's audio output, which is looked up
 * anew through the main component on each call. If any step is missing (no main component, no
 * audio output, no host in the slot), an action does nothing and the name query returns an empty
 * string.
 */
#include "settings/AudioOutActions.h"

#include "app/MainComponent.h"
#include "audio/AudioOut.h"

namespace
{
AudioOut* audioOut()
{
    auto* main = MainComponent::getInstance();
    return main != nullptr ? main->getAudioOut() : nullptr;
}

// Takes a plain function pointer, which the captureless lambdas below convert to.
void withSlot (int slot, void (*action) (PluginHost&))
{
    if (auto* out = audioOut())
        if (auto* host = out->getSlot (slot))
            action (*host);
}
} // namespace

AudioOutActions applicationAudioOutActions()
{
    return {
        .showDeviceSelector = []
        {
            if (auto* out = audioOut())
                out->showDeviceSelector();
        },
        .pluginName = [] (int slot)
        {
            auto* out = audioOut();
            return out != nullptr ? out->getSlotInfo (slot, PluginHost::nameInfo) : juce::String();
        },
        .chooseFile = [] (int slot) { withSlot (slot, [] (PluginHost& host) { host.chooseFile(); }); },
        .openEditorWindow = [] (int slot) { withSlot (slot, [] (PluginHost& host) { host.openEditorWindow(); }); },
        .unloadPlugin = [] (int slot) { withSlot (slot, [] (PluginHost& host) { host.emptySlot(); }); },
    };
}
