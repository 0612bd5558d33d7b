/*
 * Tests of how the script host reads and writes its Velka.js file in the fixture's temporary
 * folder. The file's bytes load unchanged, edits run at once, and the file is rewritten only when
 * the host is destroyed. An unusable path falls back to the sample script. The window layout keeps
 * fixed margins and sizes at a normal size and keeps pieces apart at a tiny one.
 */
#include "ScriptFixture.h"

#include "engine/ScriptEvents.h"

#include <filesystem>

namespace
{
using ScriptFileTest = ScriptFixture;

// Raw bytes of a string, so the file can be compared exactly, line endings included.
std::vector<std::uint8_t> bytesOf (const std::string& text) { return { text.begin(), text.end() }; }

TEST_F (ScriptFileTest, EditsRunAtOnceAndAreSavedOnlyWhenTheHostGoes)
{
    // The text mixes CR-LF and LF endings, so any conversion on load or save would show up in the
    // byte comparisons.
    const std::string original = "// \xc3\xa9\r\nvelka.log(\"file\");\n";
    folder.write ("Velka.js", bytesOf (original));
    createHost();
    EXPECT_EQ (script->getDocument().getAllContent(), juce::String::fromUTF8 (original.c_str()));

    setScript (juce::String::fromUTF8 ("// \xc3\xa9\r\nvelka.log(\"edited\");\r\n"));
    raiseAndWait (E_TESTRUN, 0);
    EXPECT_EQ (logText(), "edited\n");
    // The edited run left the file on disk holding its original bytes.
    EXPECT_EQ (folder.read ("Velka.js"), bytesOf (original));

    destroyHost();
    EXPECT_EQ (folder.read ("Velka.js"), bytesOf ("// \xc3\xa9\r\nvelka.log(\"edited\");\r\n"));
    // The folder holds only the script file; the save leaves nothing else beside it.
    EXPECT_EQ (folder.names(), std::vector<std::string> { "Velka.js" });
}

TEST_F (ScriptFileTest, UnreadableFileGivesTheSampleScriptAndAFailedSaveIsSilent)
{
    // A directory named Velka.js can be neither read nor written as a file: loading gives the
    // sample script and the save on destroy must fail quietly.
    std::filesystem::create_directory (folder.path / "Velka.js");
    createHost();
    EXPECT_TRUE (script->getDocument().getAllContent().startsWith ("// Sample code\r\n"));
    destroyHost();
    EXPECT_TRUE (std::filesystem::is_directory (folder.path / "Velka.js"));
}

TEST_F (ScriptFileTest, LayoutKeepsItsPiecesApartAtAnySize)
{
    createHost();
    script->setSize (500, 300);
    script->resized();
    // At 500x300 with 8-pixel margins and gaps, the width is 500 - 16 = 484. The editor fills the
    // space between the log (8 to 108) and the button row at 267: 267 - 8 - 116 = 143. The Close
    // button sits at 500 - 8 - 100 = 392.
    EXPECT_EQ (script->getLogField().getBounds(), juce::Rectangle<int> (8, 8, 484, 100));
    EXPECT_EQ (script->getCodeEditor().getBounds(), juce::Rectangle<int> (8, 116, 484, 143));
    EXPECT_EQ (script->getTestRunButton().getBounds(), juce::Rectangle<int> (8, 267, 100, 25));
    EXPECT_EQ (script->getEventValueField().getBounds(), juce::Rectangle<int> (116, 267, 50, 25));
    EXPECT_EQ (script->getCloseButton().getBounds(), juce::Rectangle<int> (392, 267, 100, 25));

    // 30x20 is smaller than the fixed sizes. The pieces must still not overlap, and widths shrink
    // to 0 rather than going negative.
    script->setSize (30, 20);
    script->resized();
    EXPECT_TRUE (script->getLogField().getBounds().getIntersection (script->getCodeEditor().getBounds()).isEmpty());
    EXPECT_EQ (script->getCloseButton().getWidth(), 0);
}
} // namespace
