/*
 * Keeps the configured settings folder and the song to open in function-local statics, filled by
 * configure or useSessionFolder and read by settingsFolder and songToOpen. A default-constructed
 * folder means none was configured, and settingsFolder then falls back to the platform default.
 */
#include "app/AppPaths.h"

#include "app/CommandLine.h"

namespace
{
juce::File& configuredFolder()
{
    // Built on first use; an empty File marks that nothing was configured.
    static juce::File folder;
    return folder;
}

juce::String& configuredSong()
{
    static juce::String song;
    return song;
}

juce::File defaultSettingsFolder()
{
   #if JUCE_LINUX || JUCE_BSD
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    // A relative or empty XDG_CONFIG_HOME is ignored, so when it is unset the folder is
    // ~/.config/Velka.
    const auto base = juce::File::isAbsolutePath (xdg) ? juce::File (xdg)
                                                       : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    return base.getChildFile ("Velka");
   #elif JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support").getChildFile ("Velka");
   #else
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Velka");
   #endif
}

juce::File folderFromText (const juce::String& text)
{
    // Relative text is resolved against the working directory; getChildFile returns an absolute
    // path unchanged.
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}
} // namespace

void AppPaths::configure (const juce::StringArray& commandLine)
{
    const auto request = CommandLine::read (commandLine);
    configuredSong() = request.songFile;
    const auto fromCommandLine = request.settingsDir;
    // The command line wins over VELKA_SETTINGS_DIR; with neither, the stored folder keeps
    // whatever it held before.
    const auto text = fromCommandLine.isNotEmpty() ? fromCommandLine
                                                   : juce::SystemStats::getEnvironmentVariable ("VELKA_SETTINGS_DIR", {});
    if (text.isNotEmpty())
        configuredFolder() = folderFromText (text);
}

void AppPaths::useSessionFolder (const juce::File& folder)
{
    // Overwrites any folder set by configure, so whichever call comes last decides.
    configuredFolder() = folder;
}

juce::File AppPaths::settingsFolder()
{
    const auto& folder = configuredFolder();
    return folder == juce::File() ? defaultSettingsFolder() : folder;
}

juce::String AppPaths::songToOpen()
{
    return configuredSong();
}

juce::File AppPaths::desktopFolder()
{
   #if JUCE_LINUX || JUCE_BSD
    // The XDG desktop folder when it exists, else the home folder.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    return desktop.isDirectory() ? desktop : home;
   #else
    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
   #endif
}
