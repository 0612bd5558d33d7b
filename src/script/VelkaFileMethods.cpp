#include "script/VelkaClass.h"

#include "app/MidiFileActions.h"
#include "engine/SequenceData.h"
#include "files/FileWriting.h"
#include "files/MidiImport.h"
#include "files/SongExport.h"
#include "script/JavaScript.h"
#include "script/ScriptArguments.h"

#include <chrono>
#include <thread>

namespace
{
using namespace ScriptArguments;

// A path as the script gives it: absolute, or from the working folder.
std::filesystem::path pathArg (const juce::var::NativeFunctionArgs& a, int index)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (textArg (a, index, {}));
    return pathFromUtf8 (file.getFullPathName().toStdString());
}

void logLine (const juce::var::NativeFunctionArgs& a, const std::string& text)
{
    if (auto* host = VelkaClass::hostOf (a))
        host->appendToLog (juce::String::fromUTF8 (text.c_str()) + "\r\n");
}

// For the end-to-end test of a quit while an import keeps the message thread
// busy: VELKA_TEST_IMPORT_STALL_MS holds the thread that long after each
// import a script asks for, as the import of a file too large to finish in
// time would; a signal does not cut the wait short, as it would not cut
// short an import. Unset, nothing waits.
void stallForTest()
{
    static const int stallMs = juce::SystemStats::getEnvironmentVariable ("VELKA_TEST_IMPORT_STALL_MS", {}).getIntValue();
    if (stallMs > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (stallMs));
}

juce::var importInto (const juce::var::NativeFunctionArgs& a)
{
    const int track = intArg (a, 2, actvTrk.load());
    if (! has (a, 1) || track < 0 || track >= numTracks)
        return juce::var::undefined();

    const auto outcome = importMidiFile (pathArg (a, 1), static_cast<std::uint8_t> (track), intArg (a, 3, -1));
    stallForTest();
    logLine (a, outcome.message);
    if (outcome.notesPlaced < 0)
        return juce::var::undefined();
    MidiFileActions::showChangedSteps();
    return outcome.notesPlaced;
}

juce::var undo (const juce::var::NativeFunctionArgs& a)
{
    const auto outcome = undoMidiImport();
    logLine (a, outcome.message);
    if (! outcome.undone)
        return juce::var::undefined();
    MidiFileActions::showChangedSteps();
    return true;
}

juce::var exportWholeSong (const juce::var::NativeFunctionArgs& a)
{
    const bool written = has (a, 1) ? exportSongTo (pathArg (a, 1)) : exportSong();
    return written ? juce::var (true) : juce::var::undefined();
}
} // namespace

namespace VelkaMethods
{
juce::var midiFile (const Args& a)
{
    const auto what = textArg (a, 0, {});
    if (what == "import")
        return importInto (a);
    if (what == "undo")
        return undo (a);
    if (what == "export song")
        return exportWholeSong (a);
    return juce::var::undefined();
}
}
