/*
 * Runs the script's song method: the action text picks one lambda from a local map, and that
 * lambda's script value is returned. An unknown action returns undefined, and so does an outcome
 * that is not done. Song names pass to and from script values as UTF-8.
 */
#include "script/VelkaClass.h"

#include "files/SongLibrary.h"
#include "files/SongSession.h"
#include "script/ScriptArguments.h"

#include <functional>
#include <map>

using namespace ScriptArguments;

namespace
{
juce::var text (const std::string& s)
{
    return juce::String::fromUTF8 (s.c_str());
}

// The current song's name once the outcome is done; undefined otherwise.
juce::var currentIfDone (const SongOutcome& outcome)
{
    return outcome.done() ? text (currentSong) : juce::var::undefined();
}

juce::var setlistArray()
{
    juce::Array<juce::var> names;
    for (const auto& name : readSetlist())
        names.add (text (name));
    return names;
}
} // namespace

namespace VelkaMethods
{
// velka.song (action, name): "save" (under name, or under its own name),
// "open", "next", "previous", "current", "list".
juce::var song (const Args& a)
{
    const auto action = textArg (a, 0, {});
    const auto name = textArg (a, 1, {}).toStdString();
    const bool named = has (a, 1);

    using Action = std::function<juce::var()>;
    // The lambdas capture name and named by reference, so the map must stay local to this call. A
    // save without a name falls back to the current song's name, and returns undefined when there
    // is no current song.
    const std::map<juce::String, Action> actions {
        { "save", [&] { return named || ! currentSong.empty() ? currentIfDone (saveSongAs (named ? name : currentSong, false)) : juce::var::undefined(); } },
        { "open", [&] { return named ? currentIfDone (openSong (name)) : juce::var::undefined(); } },
        { "next", [] { return currentIfDone (stepSetlist (+1)); } },
        { "previous", [] { return currentIfDone (stepSetlist (-1)); } },
        { "current", [] { return text (currentSong); } },
        { "list", [] { return setlistArray(); } },
    };
    const auto found = actions.find (action);
    return found != actions.end() ? found->second() : juce::var::undefined();
}
}
