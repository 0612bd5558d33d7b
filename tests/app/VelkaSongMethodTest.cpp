/*
 * Drives velka.song through saving, opening and moving along a set list in a Songs folder inside
 * the fixture's temporary folder. SetUp points the song folder there, clears the current song and
 * starts a song session before the host is created. Each call in the walk sees what the earlier
 * ones did, so the order of the steps matters.
 */
#include "ScriptFixture.h"

#include "files/SongLibrary.h"
#include "files/SongSession.h"

namespace
{
class VelkaSongMethodTest : public ScriptFixture
{
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        songFolder = (folder.path / "Songs").string();
        currentSong.clear();
        // The session is begun before createHost, so the host starts with the song state set here.
        beginSongSession (false);
        createHost();
    }

    void TearDown() override
    {
        // The song globals are cleared before the base teardown, so the next test does not find a
        // song left in this folder.
        currentSong.clear();
        songFolder.clear();
        ScriptFixture::TearDown();
    }
};

// One walk through the method, each call seeing what the ones before did.
TEST_F (VelkaSongMethodTest, SavesOpensAndWalksTheSetList)
{
    struct Step
    {
        const char* expression;
        const char* result;
    };
    // Intro is saved before note 64 is set and Verse after, so opening Intro shows an empty step.
    // Names holding a separator are refused, as is saving under another song's name. The list
    // stays empty until a set list is written.
    const Step walk[] {
        { "velka.song(\"current\")", "\"\"" },
        { "velka.song(\"save\")", "undefined" },          // no song and no name
        { "velka.song(\"save\", \"a/b\")", "undefined" },
        { "velka.song(\"save\", \"Intro\")", "\"Intro\"" },
        { "velka.stepNotes(0, 0, 64)", "[64]" },
        { "velka.song(\"save\", \"Verse\")", "\"Verse\"" },
        { "velka.song(\"save\", \"Intro\")", "undefined" }, // another song's name
        { "velka.song(\"save\")", "\"Verse\"" },
        { "velka.song(\"list\")", "[]" },
        { "velka.song(\"next\")", "undefined" },          // an empty set list
        { "velka.song(\"open\", \"Intro\")", "\"Intro\"" },
        { "velka.stepNotes(0, 0)", "[]" },
        { "velka.song(\"open\", \"Outro\")", "undefined" },
        { "velka.song(\"open\")", "undefined" },
        { "velka.song(\"jump\", \"Intro\")", "undefined" },
        { "velka.song()", "undefined" },
    };
    for (const auto& step : walk)
        EXPECT_EQ (evaluate (step.expression), withoutWhiteSpace (step.result)) << step.expression;

    // After Intro was opened, next moves to Verse and loads its note 64. Next at the end gives
    // undefined, and previous returns to Intro.
    ASSERT_TRUE (writeSetlist ({ "Intro", "Verse" }));
    EXPECT_EQ (evaluate ("velka.song(\"list\")"), "[\"Intro\",\"Verse\"]");
    EXPECT_EQ (evaluate ("velka.song(\"next\")"), "\"Verse\"");
    EXPECT_EQ (evaluate ("velka.stepNotes(0, 0)"), "[64]");
    EXPECT_EQ (evaluate ("velka.song(\"next\")"), "undefined");
    EXPECT_EQ (evaluate ("velka.song(\"previous\")"), "\"Intro\"");
    EXPECT_EQ (evaluate ("velka.song(\"current\")"), "\"Intro\"");
}
} // namespace
