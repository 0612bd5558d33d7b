/*
 * Parses the program's arguments into a Request of kind start, help, version or mistake, and
 * answers the last three on the console. read walks the arguments once and returns at the first
 * error; answerWithoutStarting runs read and returns an exit status when the program should end
 * there, or nothing when it should go on to start. Arguments meant for a plug-in trial child are
 * not parsed here.
 */
#include "app/CommandLine.h"

#include "app/ConsoleText.h"
#include "app/Version.h"
#include "audio/PluginTrial.h"
#include "files/Song.h"

namespace
{
using Kind = CommandLine::Request::Kind;

constexpr const char* settingsDirOption = "--settings-dir";
constexpr const char* noGuiOption = "--no-gui";
// Exit status after a mistake is printed, apart from 0 for help and version.
constexpr int mistakeStatus = 2;

#if JUCE_WINDOWS
constexpr const char* commandName = "Velka.exe";
constexpr const char* defaultFolder = "%APPDATA%\\Velka";
#elif JUCE_MAC
constexpr const char* commandName = "Velka";
constexpr const char* defaultFolder = "~/Library/Application Support/Velka";
#else
constexpr const char* commandName = "velka";
constexpr const char* defaultFolder = "$XDG_CONFIG_HOME/Velka (by default ~/.config/Velka)";
#endif

struct Flag
{
    const char* name;
    Kind kind;
};

// Flags that only choose a kind; both may be given, and help then wins over version.
constexpr Flag flags[] { { "--help", Kind::help }, { "--version", Kind::version } };

CommandLine::Request mistake (const juce::String& what)
{
    // A request of kind mistake carrying the text to print; the other fields keep empty values.
    return { Kind::mistake, {}, false, what };
}

std::optional<Kind> flagKind (const juce::String& arg)
{
    for (const auto& flag : flags)
        if (arg == flag.name)
            return flag.kind;
    return std::nullopt;
}
} // namespace

CommandLine::Request CommandLine::read (const juce::StringArray& args)
{
    // A child started to try a plug-in takes arguments of its own.
    if (plugintrial::isRequested (args))
        return {};

    Request request;
    bool help = false, version = false;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (const auto kind = flagKind (arg))
        {
            (*kind == Kind::help ? help : version) = true;
        }
        else if (arg == noGuiOption)
        {
            request.noGui = true;
        }
        else if (arg == settingsDirOption)
        {
            // A bare --settings-dir as the last argument has no folder and is a mistake.
            if (i + 1 >= args.size())
                return mistake (juce::String (settingsDirOption) + " needs a folder");
            // Takes the next argument as the folder, even when it starts with '-'.
            request.settingsDir = args[++i];
        }
        else if (arg.startsWith (juce::String (settingsDirOption) + "="))
        {
            // Everything after the first '=', so --settings-dir=a=b gives a=b, and --settings-dir=
            // gives an empty folder, which is refused.
            request.settingsDir = arg.fromFirstOccurrenceOf ("=", false, false);
            if (request.settingsDir.isEmpty())
                return mistake (juce::String (settingsDirOption) + " needs a folder");
        }
        else if (arg.startsWith ("-"))
        {
            // Tested after every known option, so any other argument starting with a dash, '-'
            // alone included, is refused.
            return mistake ("unknown option '" + arg + "'");
        }
        else if (arg.endsWith (songFileSuffix) && request.songFile.isEmpty())
        {
            // Only the first argument with the song suffix is taken, made absolute against the
            // working directory; a second one falls to the unexpected-argument case.
            request.songFile = juce::File::getCurrentWorkingDirectory().getChildFile (arg).getFullPathName();
        }
        else
        {
            return mistake ("unexpected argument '" + arg + "'");
        }
    }
    // Help outranks version and version outranks start; a mistake has already returned before this
    // line.
    request.kind = help ? Kind::help : version ? Kind::version : Kind::start;
    return request;
}

juce::String CommandLine::usage()
{
    const juce::String name (commandName);
    return "Usage: " + name + " [--settings-dir DIR] [--no-gui] [PATH/NAME.velka]\n"
         + "       " + name + " --version\n"
         + "       " + name + " --help\n"
         + "\n"
           "Velka, a melodic step sequencer for grid MIDI controllers.\n"
           "\n"
           "Options:\n"
           "  --settings-dir DIR  keep the settings (Velka.xml), the sequence (Velka.dat)\n"
           "                      and the script (Velka.js) in the folder DIR; one Velka\n"
           "                      runs per folder\n"
           "  --no-gui            run without any window (also when no display is\n"
           "                      reachable); messages go to the standard error, and\n"
           "                      the controller's quit function or a signal ends Velka\n"
           "  PATH/NAME.velka     open this song; its folder becomes the song folder\n"
           "  --version           print the version and end\n"
           "  --help              print this text and end\n"
           "\n"
           "Environment:\n"
           "  VELKA_SETTINGS_DIR  the folder when --settings-dir is not given\n"
           "  NSM_URL             set by a session manager (NSM): Velka keeps its files\n"
           "                      in the folder of the session, over both of the above\n"
           "\n"
           "Otherwise the folder is "
         + defaultFolder + ".\n";
}

juce::String CommandLine::versionLine()
{
    return juce::String ("Velka ") + VelkaVersion::text + "\n";
}

std::optional<int> CommandLine::answerWithoutStarting (const juce::StringArray& args)
{
    const auto request = read (args);
    switch (request.kind)
    {
        case Kind::start:
            return std::nullopt;
        case Kind::help:
            writeConsoleText (ConsoleStream::output, usage().toStdString());
            return 0;
        case Kind::version:
            writeConsoleText (ConsoleStream::output, versionLine().toStdString());
            return 0;
        case Kind::mistake:
            // The command name, the mistake and then the whole usage text go to standard error.
            writeConsoleText (ConsoleStream::error, (juce::String (commandName) + ": " + request.mistake + "\n\n" + usage()).toStdString());
            return mistakeStatus;
    }
    // Reached only when the kind holds a value outside the four cases above.
    return mistakeStatus;
}
