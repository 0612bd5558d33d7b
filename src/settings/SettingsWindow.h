#pragma once

#include "settings/AboutPage.h"
#include "settings/AudioOutActions.h"
#include "settings/ControllerPage.h"
#include "settings/PlaybackPage.h"
#include "settings/PrefPage.h"
#include "settings/SongsPage.h"

class MidiDev;

// The five tabs along the top, 30 pixels deep; it owns its pages.
class SettingsTabbedComponent final : public juce::TabbedComponent
{
public:
    SettingsTabbedComponent();
};

// The tabs and the "Close" button below them.
class SettingsComponent final : public juce::Component
{
public:
    SettingsComponent (MidiDev* midiDev, const juce::String& settingsFolderPath, AudioOutActions audioOut);

    void paint (juce::Graphics& g) override;
    void resized() override;

    SettingsTabbedComponent& getTabs() { return tabs; }
    juce::TextButton& getCloseButton() { return closeButton; }
    ControllerPage& getControllerPage() { return *controllerPage; }
    PlaybackPage& getPlaybackPage() { return *playbackPage; }
    PrefPage& getPrefPage() { return *prefPage; }
    SongsPage& getSongsPage() { return *songsPage; }
    AboutPage& getAboutPage() { return *aboutPage; }

private:
    SettingsTabbedComponent tabs;
    juce::TextButton closeButton { "Close" };
    ControllerPage* controllerPage;
    PlaybackPage* playbackPage;
    PrefPage* prefPage;
    SongsPage* songsPage;
    AboutPage* aboutPage;
};

// The settings window: built afresh at every opening, each control taking the
// current value of its setting; closing it deletes it and applies nothing.
class SettingsWindow final : public juce::DocumentWindow
{
public:
    static constexpr int contentWidth = 600;
    static constexpr int contentHeight = 400;

    SettingsWindow (const juce::String& title, juce::Colour backgroundColour, MidiDev* midiDev,
                    const juce::String& settingsFolderPath, AudioOutActions audioOut);

    void closeButtonPressed() override;

    SettingsComponent& getSettingsComponent() { return content; }

private:
    SettingsComponent content;
};
