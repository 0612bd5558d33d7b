/*
 * Drives the script method velka.midiFile end to end and checks the tracks it changes and the file
 * it writes. The fixture writes a whole MIDI file and a cut-short copy of it into the test folder.
 * run wraps each call in a small script and returns what the script logged. The single test
 * depends on its order: an import, a refused import, then undo, which takes back the first import.
 */
#include "ScriptFixture.h"

#include "files/MidiFileReader.h"
#include "files/MidiImport.h"

namespace
{
// A format 0 file at 96 ticks per quarter: three quarter notes on channel 2.
const std::vector<std::uint8_t> threeNotes {
    'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
    'M', 'T', 'r', 'k', 0, 0, 0, 23,
    0x00, 0x91, 60, 100, 0x60, 60, 0,
    0x00, 62, 90, 0x60, 62, 0,
    0x00, 64, 80, 0x60, 64, 0,
    0x00, 0xFF, 0x2F, 0x00,
};

class MidiFileMethodTest : public ScriptFixture
{
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        // Drops any import left by an earlier test, so the first undo below can only take back
        // this test's import.
        forgetMidiImport();
        createHost();
        folder.write ("tune.mid", threeNotes);
        auto cut = threeNotes;
        // Keeping 30 bytes leaves the track chunk shorter than the 23 bytes its header declares,
        // which the reader must refuse as chunkPastEnd.
        cut.resize (30);
        folder.write ("cut.mid", cut);
    }

    // Runs one call and returns the log: the messages, then "=" and the result.
    juce::String run (const juce::String& call)
    {
        script->clearLog();
        // The script logs "=" followed by the JSON of the result. So an import of three notes ends
        // the log with "=3", and a failed call ends it with the word undefined.
        setScript ("var r = " + call + ";\nvelka.log(\"=\" + (typeof r == \"undefined\" ? \"undefined\" : JSON.stringify(r)));");
        script->runScript();
        return logText().trim();
    }

    juce::String quoted (const std::string& name) const
    {
        // generic_string gives forward slashes, so the path can sit inside a script string literal
        // without escaping.
        return "\"" + juce::String ((folder.path / name).generic_string()) + "\"";
    }
};

TEST_F (MidiFileMethodTest, ImportUndoAndExportSongFromAScript)
{
    // The track argument counts from 0: track 2 shows up in the message as "Track 3".
    auto imported = run ("velka.midiFile(\"import\", " + quoted ("tune.mid") + ", 2)");
    EXPECT_TRUE (imported.endsWith ("=3")) << imported;
    EXPECT_TRUE (imported.contains ("3 notes of track 0 imported into Track 3")) << imported;
    EXPECT_EQ (steps[2][1].Note[0], 62);
    // The file's notes are on channel 2, and trackChannel holds that as 1.
    EXPECT_EQ (trackChannel[2], 1);

    // A file cut short: refused with its reason, nothing changed.
    const auto refused = run ("velka.midiFile(\"import\", " + quoted ("cut.mid") + ", 2)");
    EXPECT_TRUE (refused.endsWith ("=undefined")) << refused;
    EXPECT_TRUE (refused.contains (midiFileErrorText (MidiFileError::chunkPastEnd))) << refused;
    EXPECT_EQ (steps[2][1].Note[0], 62);

    // The refused import above left nothing to undo, so this undo takes back the first import,
    // notes and channel alike.
    EXPECT_TRUE (run ("velka.midiFile(\"undo\")").endsWith ("=true"));
    EXPECT_EQ (steps[2][1].Note[0], none);
    EXPECT_EQ (trackChannel[2], 2);
    // A second undo finds nothing to take back and gives undefined.
    EXPECT_TRUE (run ("velka.midiFile(\"undo\")").endsWith ("=undefined"));

    // Into the current track when none is named.
    actvTrk = 1;
    EXPECT_TRUE (run ("velka.midiFile(\"import\", " + quoted ("tune.mid") + ")").endsWith ("=3"));
    EXPECT_EQ (steps[1][2].Note[0], 64);

    EXPECT_TRUE (run ("velka.midiFile(\"export song\", " + quoted ("song.mid") + ")").endsWith ("=true"));
    const auto song = readMidiFile (folder.path / "song.mid");
    ASSERT_EQ (song.error, MidiFileError::none);
    EXPECT_EQ (song.contents.format, 1);
    ASSERT_EQ (song.contents.tracks.size(), 2u);
    EXPECT_EQ (song.contents.tracks[1].name, "Track 2");

    // Each of these gives undefined: a file that isn't there, no path, an unknown action, and no
    // arguments at all.
    for (const auto* call : { "velka.midiFile(\"import\", \"x.mid\", 4)", "velka.midiFile(\"import\")", "velka.midiFile(\"read\")",
                              "velka.midiFile()" })
        EXPECT_TRUE (run (call).endsWith ("=undefined")) << call;
    EXPECT_TRUE (run ("velka.midiFile(\"export song\", " + quoted ("no folder/song.mid") + ")").endsWith ("=undefined"));
}
} // namespace
