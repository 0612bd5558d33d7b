#include "app/VelkaApplication.h"

#include "app/AppPaths.h"
#include "app/CommandLine.h"
#include "app/ConsoleText.h"
#include "app/Logo.h"
#include "app/MainComponent.h"
#include "app/StrandedWindowEvents.h"
#include "app/UserMessages.h"
#include "app/Version.h"
#include "audio/PluginCrashMark.h"
#include "audio/PluginTrial.h"
#include "files/FileWriting.h"
#include "files/SequenceCompanion.h"
#include "files/SequenceFile.h"
#include "files/SettingsStore.h"
#include "files/StartOfRun.h"
#include "script/JavaScript.h"

#include <cstdio>
#include <cstdlib>

#if VELKA_HAS_JACK
 #include "midi/JackSession.h"
#endif

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <unistd.h>
#endif

namespace
{
// One instance runs per settings folder, so that two programs never write
// the same settings and resume files, while a test with its own folder can
// run beside a musician's program.
// Where file names ignore case (Windows), paths that differ only in case
// name the same folder and so the same lock.
juce::String instanceLockName (const juce::File& settingsFolder)
{
    auto folder = settingsFolder.getFullPathName();
    if (! juce::File::areFileNamesCaseSensitive())
        folder = folder.toLowerCase();
    return "Velka_" + juce::String::toHexString (folder.hashCode64());
}

std::filesystem::path pathOf (const juce::File& folder)
{
    return pathFromUtf8 (folder.getFullPathName().toStdString());
}

// Whether a window can be shown at all: on Linux a display must be reachable.
bool displayReachable()
{
   #if JUCE_LINUX || JUCE_BSD
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
   #else
    return true;
   #endif
}

int processId()
{
   #if JUCE_WINDOWS
    return static_cast<int> (GetCurrentProcessId());
   #else
    return static_cast<int> (getpid());
   #endif
}

constexpr int windowIconSide = 128;
constexpr int failureStatus = 1;
// How long a second instance shows why it ends.
constexpr int secondInstanceNoticeMs = 30000;
} // namespace

VelkaApplication::VelkaApplication() = default;
VelkaApplication::~VelkaApplication() = default;

const juce::String VelkaApplication::getApplicationName()
{
    return "Velka";
}

const juce::String VelkaApplication::getApplicationVersion()
{
    return VelkaVersion::text;
}

bool VelkaApplication::moreThanOneInstanceAllowed()
{
    // The framework's own check would allow one instance per machine; the
    // per-folder check in initialise replaces it.
    return true;
}

void VelkaApplication::initialise (const juce::String&)
{
    const auto parameters = getCommandLineParameterArray();
    // A child started to try a plug-in does only that.
    if (plugintrial::isRequested (parameters))
    {
        setApplicationReturnValue (plugintrial::runInChild (parameters));
        quit();
        return;
    }
    AppPaths::configure (parameters);
    windowless = CommandLine::read (parameters).noGui || ! displayReachable();
    UserMessages::setWindowless (windowless);

    const auto sessionUrl = juce::SystemStats::getEnvironmentVariable ("NSM_URL", {});
    if (sessionUrl.isEmpty())
    {
        instanceLock = lockFolder (AppPaths::settingsFolder());
        if (instanceLock == nullptr)
        {
            // Another instance owns this folder: leave it alone, say so and
            // end with a failure.
            refuseSecondInstance();
            return;
        }
    }

    quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); }, [this] { finish(); },
                                                 [] { return endBlocked(); });

    if (sessionUrl.isNotEmpty())
        startSessionClient (sessionUrl);
    else
        startRun();
}

std::unique_ptr<juce::InterProcessLock> VelkaApplication::lockFolder (const juce::File& folder)
{
    auto lock = std::make_unique<juce::InterProcessLock> (instanceLockName (folder));
    return lock->enter (0) ? std::move (lock) : nullptr;
}

void VelkaApplication::startRun()
{
    runFolder = AppPaths::settingsFolder();
    runFolder.createDirectory();
    plugincrash::install (runFolder.getChildFile (plugincrash::markName));
    const auto report = beginRun (pathOf (runFolder), checkedFiles());
    filesNotWritten.clear();

    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    if (windowless)
        windowlessContent = std::make_unique<MainComponent> (report);
    else
        mainWindow = std::make_unique<MainWindow> (getApplicationName(), guiShown, report);
    if (auto* main = mainComponent())
        main->onFilesSaved = [this] (const std::vector<std::string>& names) { filesNotWritten = names; };
    reportStart (report);

    if (sessionClient != nullptr)
    {
        auto* main = mainComponent();
        changeWatch = std::make_unique<ChangeWatch> ([main] { return main->savedStateFingerprint(); },
                                                     [this] { sessionClient->reportDirty (true); });
    }
}

MainComponent* VelkaApplication::mainComponent() const
{
    if (windowlessContent != nullptr)
        return windowlessContent.get();
    return mainWindow != nullptr ? dynamic_cast<MainComponent*> (mainWindow->getContentComponent()) : nullptr;
}

void VelkaApplication::refuseSecondInstance()
{
    const auto text = "Velka already runs on the settings folder " + AppPaths::settingsFolder().getFullPathName()
                    + ". Only one Velka at a time can use a folder; this one ends.";
    juce::Logger::writeToLog ("Velka: " + text);
    setApplicationReturnValue (failureStatus);
    if (windowless)
    {
        quit();
        return;
    }
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    // The refused instance opened nothing and owns nothing, so it ends at once
    // once the box is read (or nobody was there to read it), without the
    // shut-down of a run it never began.
    const auto end = [] { std::fflush (nullptr); std::_Exit (failureStatus); };
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "VELKA", text, {}, nullptr,
                                            juce::ModalCallbackFunction::create ([end] (int) { end(); }));
    juce::Timer::callAfterDelay (secondInstanceNoticeMs, end);
}

std::vector<CheckedFile> VelkaApplication::checkedFiles()
{
    return {
        { sequenceFileName, [] (const std::string& bytes) { return bytes.size() == sequenceFileSize; } },
        { sequenceCompanionName(), isWholeCompanion },
        { SettingsStore::fileName, SettingsStore::isReadable },
        // Any bytes are a script; only a file that is not one is kept aside.
        { JavaScript::defaultFileName, {} },
    };
}

juce::String VelkaApplication::describeStart (const StartReport& report)
{
    auto list = [] (const std::vector<std::string>& names)
    {
        juce::StringArray texts;
        for (const auto& name : names)
            texts.add (juce::String::fromUTF8 (name.c_str()));
        return texts.joinIntoString (", ");
    };

    juce::StringArray paragraphs;
    if (! report.recovered.empty())
        paragraphs.add ("Velka did not end cleanly last time. Taken from the copies saved while it ran: "
                        + list (report.recovered) + ".");
    if (! report.damaged.empty())
        paragraphs.add ("Recovery copies that were damaged were not taken; they are kept as " + list (report.damaged) + ".");
    if (! report.notTaken.empty())
        paragraphs.add ("Recovery copies that could not be written into their files stay for the next start: "
                        + list (report.notTaken) + ".");
    if (! report.lastEndFailed.empty())
        paragraphs.add ("The last exit could not write " + list (report.lastEndFailed) + ".");
    if (! report.unreadable.empty())
        paragraphs.add ("Files that could not be read are kept as " + list (report.unreadable)
                        + "; Velka started without them and writes its own in their place.");
    return paragraphs.joinIntoString ("\n\n");
}

void VelkaApplication::reportStart (const StartReport& report)
{
    if (report.empty())
        return;
    const auto text = describeStart (report);
    // Without windows the message itself goes to the standard error.
    if (! UserMessages::isWindowless())
        for (const auto& line : juce::StringArray::fromLines (text))
            if (line.isNotEmpty())
                juce::Logger::writeToLog ("Velka: " + line);
    UserMessages::show (juce::MessageBoxIconType::InfoIcon, "VELKA Recovery",
                        text + "\n\nFolder: " + AppPaths::settingsFolder().getFullPathName());
}

void VelkaApplication::shutdown()
{
    finish();
    sessionClient.reset();
    quitSignals.reset();
}

void VelkaApplication::closeRun()
{
    changeWatch.reset();
    mainWindow.reset();
    windowlessContent.reset();
    if (runFolder != juce::File())
        endRun (pathOf (std::exchange (runFolder, {})), filesNotWritten);
}

// The watchdog's thread, while the message thread is blocked. A run that
// has loaded its sequence goes silent first (no note of it keeps sounding
// after the end), then writes the sequence; the song, the settings and the
// script can only be written by the message thread, so such an end is a
// failure. A start blocked before that has changed nothing and writes
// nothing (never defaults over a file that was not read). The marker and
// the recovery copies stay, so the next start takes them.
int VelkaApplication::endBlocked()
{
    auto* main = MainComponent::getInstance();
    if (main == nullptr || ! main->isSequenceLoaded())
    {
        std::fprintf (stderr, "Velka: ended %d s after the quit signal without the message thread, which was blocked; wrote nothing\n",
                      QuitSignals::watchdogSeconds);
        return 0;
    }
    const bool silenced = main->silenceForGood();
    const auto folder = pathOf (AppPaths::settingsFolder());
    const bool sequenceWritten = saveSequenceData();
    if (sequenceWritten)
        for (const auto& name : { std::string (sequenceFileName), sequenceCompanionName() })
            fileSaved (folder, name);
    std::fprintf (stderr, "Velka: ended %d s after the quit signal without the message thread, which was blocked; %s; %s;"
                          " the song, Velka.xml and Velka.js were not written\n",
                  QuitSignals::watchdogSeconds,
                  silenced ? "silenced every MIDI output" : "could not silence every MIDI output",
                  sequenceWritten ? "wrote Velka.dat" : "could not write Velka.dat");
    return failureStatus;
}

void VelkaApplication::finish()
{
    // The watchdog is ending the program: it must not be raced.
    while (! QuitSignals::beginOrderlyEnd())
        juce::Thread::sleep (1000);

    closeRun();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    instanceLock.reset();
    QuitSignals::shutDownFinished();
}

void VelkaApplication::endWithError (const juce::String& message)
{
    writeConsoleText (ConsoleStream::error, ("Velka: " + message + "\n").toStdString());
    setApplicationReturnValue (failureStatus);
    quit();
}

void VelkaApplication::anotherInstanceStarted (const juce::String&)
{
}

void VelkaApplication::systemRequestedQuit()
{
    quit();
}

void VelkaApplication::mainWindowClosed()
{
    if (sessionClient != nullptr)
        showGui (false);
    else
        systemRequestedQuit();
}

// The session manager: announce, then wait for its open.
void VelkaApplication::startSessionClient (const juce::String& url)
{
    const auto address = parseNsmUrl (url);
    if (! address)
    {
        endWithError ("NSM_URL '" + url + "' is not a session manager's address (osc.udp://host:port/)");
        return;
    }
    sessionClient = std::make_unique<NsmClient> (*address, static_cast<NsmClient::Handler&> (*this));
    const auto capabilities = windowless ? ":switch:dirty:" : ":switch:dirty:optional-gui:";
    const auto executable = juce::File::getSpecialLocation (juce::File::invokedExecutableFile).getFileName();
    if (! sessionClient->announce (getApplicationName(), capabilities, executable, processId()))
        endWithError ("cannot reach the session manager at " + url);
}

void VelkaApplication::announceFailed (const juce::String& message)
{
    endWithError ("the session manager refused Velka: " + message);
}

// The first open starts the run in the session's folder; a later one writes
// the session that runs and then loads the new one, without a restart.
NsmOutcome VelkaApplication::openSession (const juce::String& path, const juce::String& displayName,
                                          const juce::String& clientId)
{
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    if (! folder.isDirectory() && ! folder.createDirectory())
        return { nsmError::createFailed, "Cannot create the folder " + folder.getFullPathName() };

    std::unique_ptr<juce::InterProcessLock> lock;
    if (folder != runFolder)
    {
        lock = lockFolder (folder);
        if (lock == nullptr)
            return { nsmError::sessionLocked, "Another Velka uses the folder " + folder.getFullPathName() };
    }

   #if VELKA_HAS_JACK
    // The JACK client carries on under the same name; under a new one it is
    // closed with the run and opened again under the new name.
    const auto sameClient = clientId == jackClientName ? JackSession::existing() : nullptr;
   #endif
    closeRun();
    if (lock != nullptr)
        instanceLock = std::move (lock);
    AppPaths::useSessionFolder (folder);
    jackClientName = clientId;
   #if VELKA_HAS_JACK
    JackSession::setClientName (clientId.toStdString());
   #endif
    startRun();

    // The server hears of the window after the reply to its open.
    if (! windowless)
        juce::MessageManager::callAsync ([this] { if (sessionClient != nullptr) sessionClient->reportGuiShown (guiShown); });
    return { 0, "Velka opened " + displayName };
}

NsmOutcome VelkaApplication::saveSession()
{
    auto* main = mainComponent();
    if (main == nullptr)
        return { nsmError::noSessionOpen, "No session is open" };
    const auto failed = main->saveFiles();
    if (! failed.isEmpty())
        return { nsmError::general, "Could not write " + failed.joinIntoString (", ") };
    changeWatch->markClean();
    return { 0, "Saved" };
}

void VelkaApplication::showGui (bool show)
{
    if (windowless)
    {
        sessionClient->reportGuiShown (false);
        return;
    }
    guiShown = show;
    if (mainWindow != nullptr)
    {
        mainWindow->setVisible (show);
        if (show)
            mainWindow->toFront (true);
        sendStrandedWindowRequests();
    }
    sessionClient->reportGuiShown (show);
}

VelkaApplication::MainWindow::MainWindow (const juce::String& name, bool visible, const StartReport& start)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::minimiseButton | DocumentWindow::closeButton)
{
    setUsingNativeTitleBar (true);
    setResizable (false, false);
    setContentOwned (new MainComponent (start), true);
    centreWithSize (getWidth(), getHeight());
    setVisible (visible);
    // The icon of the task bar and the window manager's title bar.
    if (auto* peer = getPeer())
        peer->setIcon (LogoIcon::image (windowIconSide));
}

void VelkaApplication::MainWindow::closeButtonPressed()
{
    if (auto* app = dynamic_cast<VelkaApplication*> (juce::JUCEApplication::getInstance()))
        app->mainWindowClosed();
}
