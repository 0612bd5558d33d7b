#include "app/VelkaApplication.h"

#include "app/AppPaths.h"
#include "app/Logo.h"
#include "app/MainComponent.h"
#include "app/Version.h"
#include "audio/PluginTrial.h"
#include "files/FileWriting.h"
#include "files/RecoveryCopies.h"

namespace
{
// One instance runs per settings folder, so that two programs never write
// the same settings and resume files, while a test with its own folder can
// run beside a musician's program.
// Where file names ignore case (Windows), paths that differ only in case
// name the same folder and so the same lock.
juce::String instanceLockName()
{
    auto folder = AppPaths::settingsFolder().getFullPathName();
    if (! juce::File::areFileNamesCaseSensitive())
        folder = folder.toLowerCase();
    return "Velka_" + juce::String::toHexString (folder.hashCode64());
}

std::filesystem::path settingsFolderPath()
{
    return pathFromUtf8 (AppPaths::settingsFolder().getFullPathName().toStdString());
}

constexpr int windowIconSide = 128;
} // namespace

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
    // A child started to try a plug-in does only that.
    if (const auto parameters = getCommandLineParameterArray(); plugintrial::isRequested (parameters))
    {
        setApplicationReturnValue (plugintrial::runInChild (parameters));
        quit();
        return;
    }
    AppPaths::configure (getCommandLineParameterArray());

    instanceLock = std::make_unique<juce::InterProcessLock> (instanceLockName());
    if (! instanceLock->enter (0))
    {
        // Another instance owns this folder: leave it alone and end.
        instanceLock.reset();
        setApplicationReturnValue (0);
        quit();
        return;
    }

    quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); }, [this] { finish(); });

    AppPaths::settingsFolder().createDirectory();
    ownsFolder = true;
    const auto recovered = beginRun (settingsFolderPath());

    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
    reportRecovery (recovered);
}

void VelkaApplication::reportRecovery (const std::vector<std::string>& names)
{
    if (names.empty())
        return;
    juce::StringArray list;
    for (const auto& name : names)
        list.add (juce::String::fromUTF8 (name.c_str()));
    const auto text = "Velka did not end cleanly last time. Taken from the copies saved while it ran: "
                    + list.joinIntoString (", ") + ".";
    juce::Logger::writeToLog ("Velka: " + text);
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "VELKA Recovery", text);
}

void VelkaApplication::shutdown()
{
    finish();
    quitSignals.reset();
}

void VelkaApplication::finish()
{
    mainWindow.reset();
    if (std::exchange (ownsFolder, false))
        endRun (settingsFolderPath());
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    instanceLock.reset();
    QuitSignals::shutDownFinished();
}

void VelkaApplication::anotherInstanceStarted (const juce::String&)
{
}

void VelkaApplication::systemRequestedQuit()
{
    quit();
}

VelkaApplication::MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::minimiseButton | DocumentWindow::closeButton)
{
    setUsingNativeTitleBar (true);
    setResizable (false, false);
    setContentOwned (new MainComponent(), true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
    // The icon of the task bar and the window manager's title bar.
    if (auto* peer = getPeer())
        peer->setIcon (LogoIcon::image (windowIconSide));
}

void VelkaApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
