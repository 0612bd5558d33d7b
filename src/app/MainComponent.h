#pragma once

#include "app/AppHost.h"
#include "files/SettingsStore.h"
#include "midi/MidiDev.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The content of the main window. It owns every long-lived object, runs the
// 1 ms sequencer clock on the high-resolution timer's thread and the 10 ms
// user-interface pass on the message thread, and opens the secondary windows.
class MainComponent final : public juce::Component,
                            private juce::HighResolutionTimer,
                            private juce::Timer,
                            private juce::AsyncUpdater
{
public:
    MainComponent();
    ~MainComponent() override;

    // The one main component of the process, or null outside its lifetime.
    static MainComponent* getInstance();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void focusLost (juce::Component::FocusChangeType cause) override;

    // Redraws the on-screen controller when its window is open; any thread.
    void refreshControllerScreen();

    // The MIDI device manager; null only outside its lifetime.
    MidiDev* getMidiDev() { return midiDev.get(); }

    // The folder that holds the settings file.
    juce::String getSettingsFolderPath() const;

    // Shows the plug-in slots' names again in the settings window, when open.
    void refreshPluginNames();

    juce::TextEditor& getUpperStatusField() { return upperStatus; }
    juce::TextEditor& getLowerStatusField() { return lowerStatus; }

    static constexpr int width = 350;
    static constexpr int height = 205;

private:
    void hiResTimerCallback() override;
    void timerCallback() override;
    void handleAsyncUpdate() override;

    void setUpStatusField (juce::TextEditor& field);
    void setUpButton (juce::TextButton& button, std::function<void()> action);
    void applyLayout();
    void grabFocusOnceShowing (bool& done);
    void refreshStatusFields();

    void openControllerScreen();
    void openScriptWindow();
    void openSettingsWindow();
    static void bringToFrontOrCreate (juce::Component::SafePointer<juce::DocumentWindow>& window,
                                      juce::DocumentWindow* (*create)());
    static void deleteWindow (juce::Component::SafePointer<juce::DocumentWindow>& window);

    AppHost appHost { *this };
    std::unique_ptr<MidiDev> midiDev;
    std::unique_ptr<SettingsStore> settingsStore;

    juce::Component::SafePointer<juce::DocumentWindow> settingsWindow;
    juce::Component::SafePointer<juce::DocumentWindow> scriptWindow;
    juce::Component::SafePointer<juce::DocumentWindow> controllerScreenWindow;

    juce::TextEditor lowerStatus;
    juce::TextEditor upperStatus;
    juce::TextButton ctrlScreenButton { "CTRL SCREEN" };
    juce::TextButton javascriptButton { "JAVASCRIPT" };
    juce::TextButton settingsButton { "SETTINGS" };
    juce::TextButton panicButton { "PANIC !" };
    juce::TextButton exitButton { "EXIT" };

    double startTime = 0.0;
    juce::Path logo;

    int uiCallCount = 0;
    bool focusGrabbedByPaint = false;
    bool focusGrabbedByPass = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
