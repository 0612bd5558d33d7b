#pragma once

#include "app/QuitSignals.h"
#include "app/VelkaLookAndFeel.h"
#include "session/ChangeWatch.h"
#include "session/NsmClient.h"
#include "files/StartOfRun.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MainComponent;

// The application object: one main window (or none, without a display or
// with --no-gui), and one running instance per settings folder. Under a
// session manager (NSM_URL set) it waits for the session's folder before it
// opens any file or device, and can switch to another session while running.
class VelkaApplication final : public juce::JUCEApplication,
                               private NsmClient::Handler
{
public:
    VelkaApplication();
    ~VelkaApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    // The main window's close button: quits, or under a session manager
    // only hides the window.
    void mainWindowClosed();

    class MainWindow final : public juce::DocumentWindow
    {
    public:
        MainWindow (const juce::String& name, bool visible, const StartReport& start);
        void closeButtonPressed() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    // Takes the folder for this program; null when another Velka has it.
    static std::unique_ptr<juce::InterProcessLock> lockFolder (const juce::File& folder);
    // Starts the run on the settings folder, whose lock is held: the main
    // component, in its window or without one.
    void startRun();
    // Ends the run, which writes every file, and lets go of the folder's
    // recovery marker; a second call does nothing more.
    void closeRun();
    // Closes the run and lets go of the folder.
    void finish();
    MainComponent* mainComponent() const;
    // Ends the start-up with a message on the standard error.
    void endWithError (const juce::String& message);

    void startSessionClient (const juce::String& url);
    NsmOutcome openSession (const juce::String& path, const juce::String& displayName, const juce::String& clientId) override;
    NsmOutcome saveSession() override;
    void showGui (bool show) override;
    void announceFailed (const juce::String& message) override;

    // Says, in one message box and on the standard error, which files were
    // taken from their recovery copies, which copies were damaged, which
    // files could not be read and what the last end could not write.
    static void reportStart (const StartReport& report);
    static juce::String describeStart (const StartReport& report);
    // The files checked at a start, each with what it must hold.
    static std::vector<CheckedFile> checkedFiles();
    // Another Velka runs on the folder: says so and ends with status 1.
    void refuseSecondInstance();
    // The watchdog ends the program while the message thread is blocked;
    // gives the exit status.
    static int endBlocked();

    VelkaLookAndFeel lookAndFeel;
    std::unique_ptr<juce::InterProcessLock> instanceLock;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<MainComponent> windowlessContent;
    std::unique_ptr<QuitSignals> quitSignals;
    std::unique_ptr<NsmClient> sessionClient;
    std::unique_ptr<ChangeWatch> changeWatch;
    juce::File runFolder; // the folder of the running main component
    juce::String jackClientName;
    bool windowless = false;
    bool guiShown = true;
    std::vector<std::string> filesNotWritten;
};
