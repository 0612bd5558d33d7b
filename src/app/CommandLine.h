#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Velka's command line: [--settings-dir DIR] [--no-gui] [PATH/NAME.velka],
// --version or --help.
namespace CommandLine
{
struct Request
{
    enum class Kind
    {
        start,
        help,
        version,
        mistake
    };

    Kind kind = Kind::start;
    juce::String settingsDir; // from --settings-dir; empty when not given
    bool noGui = false;       // --no-gui: no window at all
    juce::String mistake;     // what is wrong with the command line
    juce::String songFile;    // a song file to open (full path); empty when not given
};

// Reads the arguments (without the program's name). A mistake anywhere
// outweighs --help, and --help outweighs --version.
Request read (const juce::StringArray& args);

juce::String usage();
juce::String versionLine();

// Prints the usage, the version or the mistake and the usage, and gives the
// exit status (0, or 2 for a mistake); nothing when Velka should start.
std::optional<int> answerWithoutStarting (const juce::StringArray& args);
} // namespace CommandLine
