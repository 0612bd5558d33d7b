/*
 * Checks how CommandLine::read turns an argument list into a request. Each table row gives the
 * arguments and the expected kind, settings folder, mistake text, song path and no-GUI flag, and
 * one parameterised test compares all five fields. The rows also fix which outcome wins when
 * several apply: a mistake outweighs help, and help outweighs version. A separate test checks that
 * the usage text names every option and both environment variables.
 */
#include "app/CommandLine.h"
#include "audio/PluginTrial.h"

#include <gtest/gtest.h>

namespace
{
using Kind = CommandLine::Request::Kind;

// One row of the table. settingsDir and mistake are compared as exact strings, so an empty one
// means the request must hold an empty string.
struct CommandLineCase
{
    const char* name;
    juce::StringArray args;
    Kind kind;
    const char* settingsDir;
    const char* mistake;
    const char* songFile = ""; // as given; the request holds its full path
    bool noGui = false;
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase>
{
};

TEST_P (CommandLineTest, ReadsTheRequest)
{
    const auto& c = GetParam();
    const auto request = CommandLine::read (c.args);
    EXPECT_EQ (request.kind, c.kind);
    EXPECT_EQ (request.settingsDir, juce::String (c.settingsDir));
    EXPECT_EQ (request.mistake, juce::String (c.mistake));
    const juce::String song (c.songFile);
    // An empty song stays empty. Any other is resolved against the working directory, so
    // "Songs/Verse.velka" is expected as that directory's child. An absolute path such as "/tmp/My
    // Set/Intro.velka" comes back from getChildFile as given.
    EXPECT_EQ (request.songFile, song.isEmpty() ? song : juce::File::getCurrentWorkingDirectory().getChildFile (song).getFullPathName());
    EXPECT_EQ (request.noGui, c.noGui);
}

// FolderThatLooksLikeAnOption shows that the word after --settings-dir is taken as the folder even
// when it starts with dashes. The last row shows that the plugin trial's option with its four
// following words reads as a plain start, with no song and no mistake.
INSTANTIATE_TEST_SUITE_P (
    Arguments, CommandLineTest,
    ::testing::Values (
        CommandLineCase { "Nothing", {}, Kind::start, "", "" },
        CommandLineCase { "SettingsDir", { "--settings-dir", "/tmp/a b" }, Kind::start, "/tmp/a b", "" },
        CommandLineCase { "SettingsDirWithEquals", { "--settings-dir=rel/dir" }, Kind::start, "rel/dir", "" },
        CommandLineCase { "FolderThatLooksLikeAnOption", { "--settings-dir", "--help" }, Kind::start, "--help", "" },
        CommandLineCase { "NoGui", { "--no-gui" }, Kind::start, "", "", "", true },
        CommandLineCase { "NoGuiWithSettingsDirAndSong", { "--settings-dir", "d", "--no-gui", "s.velka" }, Kind::start, "d", "", "s.velka", true },
        CommandLineCase { "NoGuiIsAWholeWord", { "--no-guis" }, Kind::mistake, "", "unknown option '--no-guis'" },
        CommandLineCase { "Help", { "--help" }, Kind::help, "", "" },
        CommandLineCase { "Version", { "--version" }, Kind::version, "", "" },
        CommandLineCase { "HelpOutweighsVersion", { "--version", "--help" }, Kind::help, "", "" },
        CommandLineCase { "VersionWithSettingsDir", { "--settings-dir", "x", "--version" }, Kind::version, "x", "" },
        CommandLineCase { "UnknownOption", { "--verbose" }, Kind::mistake, "", "unknown option '--verbose'" },
        CommandLineCase { "MistakeOutweighsHelp", { "--help", "-x" }, Kind::mistake, "", "unknown option '-x'" },
        CommandLineCase { "OptionsAreWholeWords", { "--helpme" }, Kind::mistake, "", "unknown option '--helpme'" },
        CommandLineCase { "SettingsDirWithoutFolder", { "--settings-dir" }, Kind::mistake, "", "--settings-dir needs a folder" },
        CommandLineCase { "SettingsDirWithEmptyFolder", { "--settings-dir=" }, Kind::mistake, "", "--settings-dir needs a folder" },
        CommandLineCase { "StrayArgument", { "song.dat" }, Kind::mistake, "", "unexpected argument 'song.dat'" },
        CommandLineCase { "SongFile", { "--settings-dir", "x", "/tmp/My Set/Intro.velka" }, Kind::start, "x", "", "/tmp/My Set/Intro.velka" },
        CommandLineCase { "RelativeSongFile", { "Songs/Verse.velka" }, Kind::start, "", "", "Songs/Verse.velka" },
        CommandLineCase { "SecondSongFile", { "a.velka", "b.velka" }, Kind::mistake, "", "unexpected argument 'b.velka'" },
        CommandLineCase { "PluginTrialChild", { plugintrial::option, "/tmp/verdict", "/tmp/x.vst3", "VST3", "4242" }, Kind::start, "", "" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (CommandLineUsageTest, NamesEveryOptionAndTheEnvironmentVariable)
{
    const auto usage = CommandLine::usage();
    // Each word is checked on its own, and the streamed word names whichever one the usage text
    // lacks.
    for (const auto* word : { "--settings-dir DIR", "--no-gui", "PATH/NAME.velka", "--version", "--help", "VELKA_SETTINGS_DIR", "NSM_URL" })
        EXPECT_TRUE (usage.contains (word)) << word;
}
} // namespace
