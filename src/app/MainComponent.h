#pragma once

#include "app/AppHost.h"
#include "app/MidiFileActions.h"
#include "clock/JackClockDriver.h"
#include "clock/LinkSession.h"
#include "events/MessageThreadWake.h"
#include "events/PeriodicCall.h"
#include "clock/SequencerClockThread.h"
#include "audio/AudioOut.h"
#include "files/RecoveryCopies.h"
#include "files/SettingsStore.h"
#include "files/SongSession.h"
#include "files/StartOfRun.h"
#include "midi/MidiDev.h"
#include "script/JavaScript.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The content of the main window. It owns every long-lived object, runs the
// sequencer clock on its own thread or in the JACK cycle and the 100 ms
// user-interface pass on the message thread, and opens the secondary windows.
// A file dropped on it is imported into the current track.
class MainComponent final : public juce::Component,
                            public MidiFileDropTarget,
                            private juce::ChangeListener
{
public:
    // `start`: what the start of the run found in the settings folder; a
    // run started otherwise (a test's) counts as one after a clean end.
    explicit MainComponent (const StartReport& start = {});
    ~MainComponent() override;

    // The one main component of the process, or null outside its lifetime.
    static MainComponent* getInstance();

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;
    void focusLost (juce::Component::FocusChangeType cause) override;

    // Redraws the on-screen controller when its window is open; any thread,
    // without waiting.
    void refreshControllerScreen();

    // Playback has started: the clock thread, asleep while stopped, wakes.
    void wakeClock();

    // The tick reported what the pads show: the message thread, which draws
    // them, wakes. Any thread, without waiting.
    void playbackReported() noexcept;

    // The MIDI device manager; null only outside its lifetime.
    MidiDev* getMidiDev() { return midiDev.get(); }
    // The audio output; null only outside its lifetime.
    AudioOut* getAudioOut() { return audioOut.get(); }

    // The script host; null only outside its lifetime. Any thread.
    JavaScript* getJavaScript() const { return scriptHost.load (std::memory_order_acquire); }

    // The folder that holds the settings file.
    juce::String getSettingsFolderPath() const;

    // Shows the plug-in slots' names again in the settings window, when open.
    void refreshPluginNames();

    // Writes every file now, durably, as at the end of the run; Velka runs
    // on. Gives the names of the files that could not be written.
    juce::StringArray saveFiles();
    // Text that changes whenever what saveFiles would write changes (the
    // plug-ins' states aside, which only the plug-ins can give).
    std::string savedStateFingerprint() const;

    // Whether the sequence data has been loaded (or cleared) at start-up;
    // any thread.
    bool isSequenceLoaded() const { return sequenceLoaded.load (std::memory_order_acquire); }

    // The end of the run while the message thread is blocked, on another
    // thread once the sequence is loaded: playback stops, the sound sources
    // get All Notes Off and every MIDI output goes silent for good (MidiDev).
    // False when an output could not be silenced.
    bool silenceForGood();

    // Called at the end, once every file was written or tried, with the
    // names of those that could not be written.
    std::function<void (const std::vector<std::string>& notWritten)> onFilesSaved;

    static constexpr int width = 350;
    static constexpr int height = 205;

private:
    void userInterfacePass();
    // The audio output: a plug-in slot's name changed.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void setUpStatusField (juce::TextEditor& field);
    void setUpButton (juce::TextButton& button, std::function<void()> action);
    void applyLayout();
    void grabFocusOnceShowing (bool& done);
    void refreshStatusFields();

    void openControllerScreen();
    void openScriptWindow();
    void openSettingsWindow();
    void createScriptHost();
    void destroyScriptHost();
    // Hands the plug-in slots and the audio device set-up to the settings
    // store, which writes what it holds.
    void gatherSettings();
    std::string settingsFingerprint() const;
    void settleCopies (bool written, std::initializer_list<std::string> names, std::vector<std::string>& notWritten) const;
    void startRecoveryCopies();
    // Whether the start-up will resume Velka.dat: "Auto Resume" is on and
    // the file has the size it is read with.
    bool sequenceWillResume() const;
    // The current song at start-up, and a song file named on the command
    // line. A resumed Velka.dat is taken as the song's work only when the
    // start found it to be.
    void startSongs (bool resumed, const StartReport& start);
    static void tellSongOutcome (const SongOutcome& outcome);
    static void bringToFrontOrCreate (juce::Component::SafePointer<juce::DocumentWindow>& window,
                                      juce::DocumentWindow* (*create)());
    static void deleteWindow (juce::Component::SafePointer<juce::DocumentWindow>& window);

    AppHost appHost { *this };
    std::unique_ptr<MidiDev> midiDev;
    std::unique_ptr<SettingsStore> settingsStore;
    std::unique_ptr<AudioOut> audioOut;
    std::unique_ptr<JavaScript> javaScript;
    // The same host, published for the clock thread's script events.
    std::atomic<JavaScript*> scriptHost { nullptr };

    juce::Component::SafePointer<juce::DocumentWindow> settingsWindow;
    juce::Component::SafePointer<juce::DocumentWindow> scriptWindow;
    juce::Component::SafePointer<juce::DocumentWindow> controllerScreenWindow;

    juce::TextEditor lowerStatus;
    juce::TextEditor upperStatus;
    juce::TextEditor syncStatus;
    juce::TextButton ctrlScreenButton { "CTRL SCREEN" };
    juce::TextButton javascriptButton { "JAVASCRIPT" };
    juce::TextButton settingsButton { "SETTINGS" };
    juce::TextButton panicButton { "PANIC !" };
    juce::TextButton exitButton { "EXIT" };

    double startTime = 0.0;
    std::unique_ptr<MessageThreadWake> playbackShownWake;
    std::unique_ptr<SequencerClockThread> clockThread;
    std::unique_ptr<JackClockDriver> jackClock; // null without JACK
    std::unique_ptr<LinkSession> linkSession;
    std::unique_ptr<PeriodicCall> passCall;
    std::unique_ptr<RecoveryCopies> recoveryCopies;
    juce::Path logo;

    std::string shownUpperStatus, shownLowerStatus, shownSyncStatus;
    std::atomic<bool> sequenceLoaded { false };
    bool focusGrabbedByPaint = false;
    bool focusGrabbedByPass = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
