#include "app/MainComponent.h"

#include "app/ComputerKeyboard.h"
#include "app/AppPaths.h"
#include "app/Logo.h"
#include "app/SecondaryWindows.h"
#include "app/StrandedWindowEvents.h"
#include "app/UserMessages.h"
#include "app/VelkaApplication.h"
#include "controller/profiles/ControllerProfiles.h"
#include "controller/leds/LedFeedback.h"
#include "controller/input/PadInput.h"
#include "controller/input/LiveKeys.h"
#include "display/ControllerScreen.h"
#include "display/StatusText.h"
#include "engine/MidiClock.h"
#include "engine/OutputRouting.h"
#include "engine/Playback.h"
#include "engine/FollowedSchedule.h"
#include "engine/JackTransportFollower.h"
#include "engine/MidiClockFollower.h"
#include "engine/ScriptEvents.h"
#include "engine/SequencerClock.h"
#include "engine/SyncSource.h"
#include "files/FileWriting.h"
#include "files/SequenceCompanion.h"
#include "files/SequenceFile.h"
#include "files/SongLibrary.h"
#include "files/SongSession.h"
#include "files/StartOfRun.h"
#include "midi/Timeline.h"
#include "settings/SettingsWindow.h"

namespace
{
const juce::Colour silver { 0xffc0c0c0 };
const juce::Colour statusBackground { 0xff696969 };
// One user-interface pass every 100 ms, woken no more often than that.
constexpr int uiPassPeriodMs = 100;
// How long each MIDI output may take to go silent at an end without the
// message thread: a JACK output's next cycle, with room for a late server.
constexpr int endingSilenceTimeoutMs = 500;

std::atomic<MainComponent*> instance { nullptr };

void requestQuit()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}
} // namespace

MainComponent* MainComponent::getInstance()
{
    return instance.load (std::memory_order_acquire);
}

MainComponent::MainComponent (const StartReport& start)
{
    setHost (&appHost);
   #if ! VELKA_HAS_JACK
    offerJackTransport (false);
   #endif
    midiDev = std::make_unique<MidiDev> (createPlatformMidiBackend());
    settingsStore = std::make_unique<SettingsStore>();
    midiDev->openSavedInputs();

    startTime = timeline::now();
    clockThread = std::make_unique<SequencerClockThread> (startTime);
    instance.store (this, std::memory_order_release);
    logo = createLogoPath();

    setUpStatusField (upperStatus);
    setUpStatusField (lowerStatus);
    setUpStatusField (syncStatus);
    syncStatus.setFont (juce::Font (14.0f));
    syncStatus.setVisible (false);
    setUpButton (ctrlScreenButton, [this] { openControllerScreen(); });
    setUpButton (javascriptButton, [this] { openScriptWindow(); });
    setUpButton (settingsButton, [this] { openSettingsWindow(); });
    setUpButton (panicButton, [] { panic(); });
    setUpButton (exitButton, [] { requestQuit(); });
    setWantsKeyboardFocus (true);
    setSize (width, height);

    audioOut = std::make_unique<AudioOut> (settingsStore->takeSavedDeviceState());
    audioOut->restorePlugins (settingsStore->pluginTexts, AppPaths::settingsFolder().getChildFile ("Velka.restoring"));
    audioOut->addChangeListener (this);

    const bool resumed = sequenceWillResume();
    initialiseSequencer();
    if (resumed)
        loadCompanionSnapshots();
    startSongs (resumed, start);
    sequenceLoaded.store (true, std::memory_order_release);

    buildColourCodes();
    buildKeyNames();
    // The saved outputs open now, the inputs at the start: a pad pressed as
    // the window appears is heard.
    midiDev->pollDevices();

    playbackShownWake = std::make_unique<MessageThreadWake> ([]
    {
        collectSongSwitch();
        showReportedPlayback();
    });
    clockThread->start();
    jackClock = createJackClockDriver (*clockThread, *midiDev);
    if (jackClock != nullptr)
        jackClock->follow();
    linkSession = std::make_unique<LinkSession>();
    passCall = std::make_unique<PeriodicCall> (uiPassPeriodMs, [this] { userInterfacePass(); });
    coreReady.store (1, std::memory_order_release);

    createScriptHost();
    startRecoveryCopies();
    raiseIfRegistered (E_STARTUP, 0);
}

MainComponent::~MainComponent()
{
    recoveryCopies.reset();
    linkSession.reset();
    sendClockStop();

    jackClock.reset();
    clockThread->stop();
    passCall.reset();
    playbackShownWake.reset();

    if (! endSongRun())
        juce::Logger::writeToLog ("Velka: could not write the song " + juce::String::fromUTF8 (currentSong.c_str()));
    for (const auto& path : endUnwrittenSongs())
        juce::Logger::writeToLog ("Velka: could not write the song file " + juce::String::fromUTF8 (path.c_str()));
    std::vector<std::string> notWritten;
    settleCopies (saveSequenceData(), { sequenceFileName, sequenceCompanionName() }, notWritten);

    deleteWindow (controllerScreenWindow);
    deleteWindow (settingsWindow);
    deleteWindow (scriptWindow);

    shutDownController();
    panic();

    settleCopies (javaScript->saveScriptFile(), { javaScript->scriptFileName.toStdString() }, notWritten);
    destroyScriptHost();
    audioOut->removeChangeListener (this);
    gatherSettings();
    settleCopies (settingsStore->save(), { SettingsStore::fileName }, notWritten);
    for (const auto& name : notWritten)
        juce::Logger::writeToLog ("Velka: could not write " + juce::String (name));
    settingsStore.reset();
    if (onFilesSaved)
        onFilesSaved (notWritten);
    audioOut.reset();
    midiDev.reset();

    coreReady.store (0, std::memory_order_release);
    instance.store (nullptr, std::memory_order_release);
    setHost (nullptr);
}

bool MainComponent::silenceForGood()
{
    playing.store (0, std::memory_order_release);
    for (int source = 0; source <= testSoundSource; ++source)
        audioOut->requestAllNotesOff (source);
    return midiDev->silenceForGood (endingSilenceTimeoutMs);
}

void MainComponent::setUpStatusField (juce::TextEditor& field)
{
    field.setReadOnly (true);
    field.setCaretVisible (false);
    field.setMultiLine (false);
    field.setFont (juce::Font (16.0f));
    field.setColour (juce::TextEditor::backgroundColourId, statusBackground);
    field.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    field.setWantsKeyboardFocus (false);
    field.setMouseClickGrabsKeyboardFocus (false);
    // Its background fills it, so a change of its text repaints it alone,
    // not the main component's drawing behind it.
    field.setOpaque (true);
    addAndMakeVisible (field);
}

void MainComponent::setUpButton (juce::TextButton& button, std::function<void()> action)
{
    button.onClick = std::move (action);
    button.setWantsKeyboardFocus (false);
    button.setMouseClickGrabsKeyboardFocus (false);
    addAndMakeVisible (button);
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    g.setColour (silver);
    g.fillPath (logo, logo.getTransformToScaleToFit ({ 10.0f, -35.0f, 120.0f, 120.0f }, true, juce::Justification::centred));

    g.setFont (juce::Font (16.0f));
    g.drawText ("Melodic Step Sequencer", 150, 20, 200, 30, juce::Justification::topLeft, true);

    const int w = getWidth();
    g.drawLine (10.0f, 115.0f, static_cast<float> (w - 10), 115.0f, 1.0f);
    g.drawLine (10.0f, 159.0f, static_cast<float> (w - 10), 159.0f, 1.0f);

    grabFocusOnceShowing (focusGrabbedByPaint);
}

// The controls get their fixed places as soon as the component has its size,
// before any paint: a click that comes before the first paint, or while a
// paint never comes, still finds its button.
void MainComponent::resized()
{
    applyLayout();
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    return computerKeyPressed (key);
}

bool MainComponent::keyStateChanged (bool isKeyDown)
{
    return computerKeyStateChanged (isKeyDown);
}

void MainComponent::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    computerModifierKeysChanged (modifiers);
}

void MainComponent::focusLost (juce::Component::FocusChangeType)
{
    computerKeyboardFocusLost();
}

void MainComponent::applyLayout()
{
    const int w = getWidth();
    const int h = getHeight();
    const int b = (w - 40) / 3;

    upperStatus.setBounds (10, 50, w - 20, 24);
    lowerStatus.setBounds (10, 80, w - 20, 24);
    syncStatus.setBounds (10, 151, w - 20, 18);
    ctrlScreenButton.setBounds (10, 125, b, 24);
    javascriptButton.setBounds (b + 20, 125, b, 24);
    panicButton.setBounds (10, h - 34, b, 24);
    settingsButton.setBounds (b + 20, h - 34, b, 24);
    exitButton.setBounds (2 * b + 30, h - 34, b, 24);
}

// Whether the window shows is a question to the window system; on X11 it is
// a round trip that reads any input arrived meanwhile (a click) into Xlib's
// queue, where the event loop, which waits on the connection, does not see
// it until more input comes. So it is asked only until the focus was taken,
// not on every pass.
void MainComponent::grabFocusOnceShowing (bool& done)
{
    if (done || ! isShowing())
        return;
    done = true;
    grabKeyboardFocus();
}

void MainComponent::wakeClock()
{
    clockThread->wake();
}

void MainComponent::playbackReported() noexcept
{
    if (playbackShownWake != nullptr)
        playbackShownWake->wake();
}

void MainComponent::userInterfacePass()
{
    grabFocusOnceShowing (focusGrabbedByPass);
    if (jackClock != nullptr)
        jackClock->follow();

    collectSongSwitch();
    showReportedPlayback();
    setOutputLatency (midiOutputLatencySeconds());
    midiClockFollowerPass (timeline::now());
    linkSession->follow();
    jackTransportFollowerPass (timeline::now());
    refreshStatusFields();
    heldPadPass();
    // Whatever else changed what a key press sounds (editors, scripts).
    publishLiveKeys();

    if (quitRequest.exchange (0) != 0)
        requestQuit();
    const double seconds = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    recoveryCopies->pass (seconds);
    songAutosavePass (seconds);

    blinkPass();
    overlayCountdownPass();

    handleStrandedWindowEvents();
}

void MainComponent::refreshStatusFields()
{
    // The pass runs on the message thread, so the texts go straight into the
    // fields; only a text that changed is set, an unchanged line costs no
    // repaint.
    auto show = [] (const std::string& text, std::string& shown, juce::TextEditor& field)
    {
        if (text == shown)
            return;
        shown = text;
        field.setText (juce::String::fromUTF8 (text.c_str()), false);
    };

    show (upperStatusText(), shownUpperStatus, upperStatus);
    show (lowerStatusText(), shownLowerStatus, lowerStatus);
    // The sync source's state and the current song, on a line of their own
    // that shows only when either has something to say.
    auto third = syncStatusText (timeline::now());
    if (const auto song = songStatusText(); ! song.empty())
        third += (third.empty() ? "" : "   ") + song;
    show (third, shownSyncStatus, syncStatus);
    syncStatus.setVisible (! shownSyncStatus.empty());
}

void MainComponent::refreshControllerScreen()
{
    requestControllerScreenRefresh();
}

void MainComponent::bringToFrontOrCreate (juce::Component::SafePointer<juce::DocumentWindow>& window,
                                          juce::DocumentWindow* (*create)())
{
    if (auto* open = window.getComponent())
    {
        open->toFront (true);
        return;
    }
    window = create();
}

void MainComponent::deleteWindow (juce::Component::SafePointer<juce::DocumentWindow>& window)
{
    delete window.getComponent();
    window = nullptr;
}

void MainComponent::openControllerScreen()
{
    bringToFrontOrCreate (controllerScreenWindow, createControllerScreenWindow);
}

void MainComponent::openScriptWindow()
{
    bringToFrontOrCreate (scriptWindow, createScriptWindow);
}

juce::String MainComponent::getSettingsFolderPath() const
{
    return settingsStore->getSettingsFolderPath();
}

void MainComponent::refreshPluginNames()
{
    if (auto* window = dynamic_cast<SettingsWindow*> (settingsWindow.getComponent()))
        window->getSettingsComponent().getPlaybackPage().contents().refreshPluginNames();
}

void MainComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshPluginNames();
}

void MainComponent::openSettingsWindow()
{
    bringToFrontOrCreate (settingsWindow, createSettingsWindow);
}

void MainComponent::createScriptHost()
{
    const juce::File folder (settingsStore->getSettingsFolderPath());
    javaScript = std::make_unique<JavaScript> (JavaScript::defaultFileName, folder);
    javaScript->onClose = [this] { deleteWindow (scriptWindow); };
    scriptHost.store (javaScript.get(), std::memory_order_release);
}

void MainComponent::destroyScriptHost()
{
    scriptHost.store (nullptr, std::memory_order_release);
    javaScript.reset();
}

void MainComponent::gatherSettings()
{
    settingsStore->pluginTexts = audioOut->getSlotTexts();
    if (const auto* deviceState = audioOut->getSavedDeviceState())
        settingsStore->setSavedDeviceState (std::make_unique<juce::XmlElement> (*deviceState));
}

// The copies follow the three files. The settings are looked at through
// change counts and the slots' plug-in names, never by building their text,
// which holds the plug-ins' states and may be large; a copy written for any
// change takes the states along.
std::string MainComponent::settingsFingerprint() const
{
    auto text = std::to_string (settingsStore->changeCount()) + ' '
              + std::to_string (audioOut->getDeviceStateChangeCount()) + '\n';
    for (int slot = 0; slot < AudioOut::numSlots; ++slot)
        for (int kind : { PluginHost::fileInfo, PluginHost::formatInfo, PluginHost::indexInfo })
            text += audioOut->getSlotInfo (slot, kind).toStdString() + '\n';
    return text;
}

bool MainComponent::sequenceWillResume() const
{
    const auto file = juce::File (getSettingsFolderPath()).getChildFile (sequenceFileName);
    return autoResume != 0 && file.getSize() == static_cast<juce::int64> (sequenceFileSize);
}

void MainComponent::startSongs (bool resumed, const StartReport& start)
{
    tellSongOutcome (beginSongSession (resumed && start.holdsWorkOf (sequenceFileName, songOfWork())));
    if (const auto path = AppPaths::songToOpen(); path.isNotEmpty())
        tellSongOutcome (openSongFile (path.toStdString()));
}

void MainComponent::tellSongOutcome (const SongOutcome& outcome)
{
    if (outcome.message.empty())
        return;
    const auto text = juce::String::fromUTF8 (outcome.message.c_str());
    juce::Logger::writeToLog ("Velka: " + text);
    UserMessages::show (juce::MessageBoxIconType::WarningIcon, "VELKA Songs", text);
}

// Once a file is written whole its recovery copy, which is older, goes; a
// file that could not be written keeps its copy for the next start.
void MainComponent::settleCopies (bool written, std::initializer_list<std::string> names, std::vector<std::string>& notWritten) const
{
    const auto folder = pathFromUtf8 (getSettingsFolderPath().toStdString());
    for (const auto& name : names)
    {
        if (written)
            fileSaved (folder, name);
        else
            notWritten.push_back (name + " (" + lastWriteFailure() + ")");
    }
}

juce::StringArray MainComponent::saveFiles()
{
    std::vector<std::string> notWritten;
    settleCopies (saveSequenceData(), { sequenceFileName, sequenceCompanionName() }, notWritten);
    gatherSettings();
    settleCopies (settingsStore->save(), { SettingsStore::fileName }, notWritten);
    settleCopies (javaScript->saveScriptFile(), { javaScript->scriptFileName.toStdString() }, notWritten);
    juce::StringArray failed;
    for (const auto& name : notWritten)
        failed.add (juce::String::fromUTF8 (name.c_str()));
    if (! saveCurrentSong())
        failed.add ("the current song");
    return failed;
}

std::string MainComponent::savedStateFingerprint() const
{
    return sequenceFileContents() + settingsFingerprint() + javaScript->scriptText();
}

void MainComponent::startRecoveryCopies()
{
    const auto settingsFileName = juce::File (settingsStore->getSettingsFilePath()).getFileName().toStdString();
    std::vector<RecoveryCopies::SavedFile> files {
        { sequenceFileName, [] { return sequenceFileContents(); }, {} },
        // Written in the same pass as Velka.dat's copy whenever the sequence
        // changes, since it names the Velka.dat it belongs to.
        { sequenceCompanionName(), [] { return sequenceCompanionContents (sequenceFileContents()); }, {} },
        { settingsFileName, [this] { gatherSettings(); return settingsStore->settingsText(); },
          [this] { return settingsFingerprint(); } },
        { javaScript->scriptFileName.toStdString(), [this] { return javaScript->scriptText(); },
          [this] { return std::to_string (javaScript->getChangeCount()); } },
    };
    recoveryCopies = std::make_unique<RecoveryCopies> (pathFromUtf8 (getSettingsFolderPath().toStdString()), std::move (files));
    // Each copy names the song the work was of, so that a start after a
    // crash takes Velka.dat as that song's work only when it is.
    recoveryCopies->label = [] { return songOfWork(); };
    recoveryCopies->onWriteFailed = [folder = getSettingsFolderPath()] (const std::string& name, const std::string& reason)
    {
        const auto text = "Velka could not save the recovery copy of " + juce::String (name) + " in " + folder + " ("
                        + juce::String (reason) + "). Changes made from now on are lost if Velka does not end cleanly; "
                          "EXIT still tries to save every file.";
        juce::Logger::writeToLog ("Velka: " + text);
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "VELKA Saving", text);
    };
}
