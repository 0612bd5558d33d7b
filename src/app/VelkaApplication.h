#pragma once

#include "app/QuitSignals.h"
#include "app/VelkaLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The application object: one main window, and one running instance per
// settings folder.
class VelkaApplication final : public juce::JUCEApplication
{
public:
    VelkaApplication() = default;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    class MainWindow final : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& name);
        void closeButtonPressed() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    // Closes the main window, which writes every file, and lets go of the
    // folder; a second call does nothing more.
    void finish();
    // Says which files were taken from their recovery copies.
    static void reportRecovery (const std::vector<std::string>& names);

    VelkaLookAndFeel lookAndFeel;
    std::unique_ptr<juce::InterProcessLock> instanceLock;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<QuitSignals> quitSignals;
    bool ownsFolder = false;
};
