/*
 * Builds the settings window. Its five tab pages are made from the MIDI device, the settings
 * folder path and the audio output actions, with a Close button under them, in a fixed 600 by 400
 * window centred on screen. The tabs take the pages and delete them, and the window holds the
 * component by value, so deleting the window frees everything. Closing by the title bar or by the
 * button goes through closeButtonPressed, which deletes the window.
 */
#include "settings/SettingsWindow.h"

#include "app/AppPaths.h"
#include "app/MainComponent.h"
#include "app/SecondaryWindows.h"

namespace
{
juce::Colour windowBackground (juce::Component& c)
{
    return c.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
}
} // namespace

SettingsTabbedComponent::SettingsTabbedComponent() : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop)
{
    setTabBarDepth (30);
}

SettingsComponent::SettingsComponent (MidiDev* midiDev, const juce::String& settingsFolderPath, AudioOutActions audioOut)
    : controllerPage (new ControllerPage (midiDev)),
      playbackPage (new PlaybackPage (midiDev, std::move (audioOut))),
      prefPage (new PrefPage()),
      songsPage (new SongsPage()),
      aboutPage (new AboutPage (settingsFolderPath))
{
    const auto colour = windowBackground (*this);
    // True hands each page to the tabs, which delete it; the raw page pointers kept here are valid
    // only while the tabs live.
    tabs.addTab ("Controller", colour, controllerPage, true);
    tabs.addTab ("Playback", colour, playbackPage, true);
    tabs.addTab ("Preferences", colour, prefPage, true);
    tabs.addTab ("Songs", colour, songsPage, true);
    tabs.addTab ("About", colour, aboutPage, true);
    addAndMakeVisible (tabs);

    // Deleting the window from inside the button's own click would pull the
    // button away under it; the deletion follows the click instead.
    closeButton.onClick = [this]
    {
        // The SafePointer becomes null if the window is deleted before this call runs, so a window
        // already closed is not deleted twice.
        juce::MessageManager::callAsync ([window = juce::Component::SafePointer (findParentComponentOfClass<SettingsWindow>())]
                                         {
                                             if (window != nullptr)
                                                 window->closeButtonPressed();
                                         });
    };
    addAndMakeVisible (closeButton);
}

void SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (windowBackground (*this));
}

void SettingsComponent::resized()
{
    // 42 pixels are kept below the tabs for the 24-pixel Close button, leaving 10 above it and 8
    // below.
    tabs.setBounds (0, 0, getWidth(), getHeight() - 42);
    closeButton.setBounds (getWidth() - 100, getHeight() - 32, 90, 24);
}

SettingsWindow::SettingsWindow (const juce::String& title, juce::Colour backgroundColour, MidiDev* midiDev,
                                const juce::String& settingsFolderPath, AudioOutActions audioOut)
    : juce::DocumentWindow (title, backgroundColour, juce::DocumentWindow::closeButton),
      content (midiDev, settingsFolderPath, std::move (audioOut))
{
    setUsingNativeTitleBar (true);
    content.setSize (contentWidth, contentHeight);
    // Non-owned because content is a member; true sizes the window to fit the content.
    setContentNonOwned (&content, true);
    setResizable (false, false);
    // Passing its own size only moves it to the centre of the screen.
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

void SettingsWindow::closeButtonPressed()
{
    // The window must be on the heap, as createSettingsWindow makes it, and nothing may use it
    // after this.
    delete this;
}

juce::DocumentWindow* createSettingsWindow()
{
    auto* main = MainComponent::getInstance();
    // Without a main component, the folder comes from AppPaths and the pages get a null MIDI
    // device.
    const auto folder = main != nullptr ? main->getSettingsFolderPath() : AppPaths::settingsFolder().getFullPathName();
    return new SettingsWindow ("VELKA Settings", juce::Colour (0xff000000), main != nullptr ? main->getMidiDev() : nullptr,
                               folder, applicationAudioOutActions());
}
