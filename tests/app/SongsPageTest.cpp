/*
 * Drives the Songs settings page through its buttons inside a temporary folder. The page's name
 * prompt, yes/no prompt and message callbacks are replaced by fixture code, so no dialog opens and
 * every question and message is recorded. SetUp resets the playing state and calls
 * beginSongSession before the page is used. Tests then check the page's song list, the set list
 * read back through readSetlist, the current song and what the page asked or told.
 */
#include "SettingsFixture.h"
#include "TempFolder.h"

#include "engine/Playback.h"
#include "files/SongLibrary.h"
#include "files/SongSession.h"
#include "settings/SongsPage.h"

#include <vector>

namespace
{
// The page with its questions answered by the test: each name asked for is
// taken from `names`, each yes/no question is recorded and answered `yes`.
class SongsPageTest : public SettingsPageTest
{
protected:
    void SetUp() override
    {
        // The TempFolder is new for each test, so earlier tests' songs are absent.
        recorder.folder = folder.text();
        playing = 0;
        songFolder.clear();
        currentSong.clear();
        beginSongSession (false);
        page.askName = [this] (const juce::String&, const juce::String&, std::function<void (juce::String)> then)
        {
            // Running out of names fails the test. An ASSERT inside a lambda only returns from the
            // lambda, so `then` is not called.
            ASSERT_FALSE (names.empty());
            const auto name = names.front();
            names.erase (names.begin());
            then (name);
        };
        page.askYes = [this] (const juce::String& question, std::function<void()> then)
        {
            questions.add (question);
            // With `yes` false, `then` never runs and the replace or delete is skipped; only the
            // question is kept.
            if (yes)
                then();
        };
        page.tell = [this] (const juce::String& message) { told.add (message); };
    }

    void TearDown() override
    {
        currentSong.clear();
        songFolder.clear();
        SettingsPageTest::TearDown();
    }

    void selectSong (const juce::String& name)
    {
        // Refreshing first brings in songs saved since the last refresh. indexOf gives -1 for a
        // name not in the list.
        page.refresh();
        page.songsList.selectRow (page.songsModel.names.indexOf (name));
    }

    TempFolder folder;
    SongsPageContents page;
    std::vector<juce::String> names;
    juce::StringArray questions, told;
    bool yes = true;
};

TEST_F (SongsPageTest, NewSaveAsAndDeleteAskBeforeReplacingOrRemoving)
{
    // The names are consumed in order: New takes "Intro", Save As "Verse", the next Save As
    // "Intro" again (a clash) and the last "bad/name".
    names = { "Intro", "Verse", "Intro", "bad/name" };
    click (page.newButton);
    click (page.saveAsButton);
    EXPECT_EQ (page.currentField.getText(), "Verse");
    EXPECT_EQ (page.songsModel.names, (juce::StringArray { "Intro", "Verse" }));

    yes = false;
    click (page.saveAsButton); // "Intro" exists: asked, answered no
    ASSERT_EQ (questions.size(), 1);
    EXPECT_TRUE (questions[0].contains ("Intro.velka already exists"));
    EXPECT_EQ (page.currentField.getText(), "Verse");

    click (page.saveAsButton); // a name that cannot be a file name
    ASSERT_EQ (told.size(), 1);
    EXPECT_TRUE (told[0].contains ("cannot hold"));

    yes = true;
    selectSong ("Intro");
    // This is the second question, because the declined replace is questions[0].
    click (page.deleteButton);
    EXPECT_TRUE (questions[1].contains ("Delete the song Intro"));
    EXPECT_FALSE (songExists ("Intro"));
    EXPECT_EQ (page.songsModel.names, (juce::StringArray { "Verse" }));
}

TEST_F (SongsPageTest, TheSetListIsEditedInPlayingOrder)
{
    // The songs are saved directly, not through the page.
    for (const auto* name : { "A", "B", "C" })
        ASSERT_TRUE (saveSongAs (name, false).done());
    for (const auto* name : { "C", "A", "B" })
    {
        selectSong (name);
        click (page.addButton);
    }
    EXPECT_EQ (readSetlist(), (std::vector<std::string> { "C", "A", "B" }));

    page.setlistList.selectRow (0);
    // C moves down twice: C A B becomes A C B, then A B C.
    click (page.downButton);
    click (page.downButton);
    click (page.downButton); // already last: nothing
    EXPECT_EQ (readSetlist(), (std::vector<std::string> { "A", "B", "C" }));
    page.setlistList.selectRow (1);
    // B moves to the top (B A C) and the selection follows it, so Remove takes B and leaves A C.
    click (page.upButton);
    click (page.removeButton);
    EXPECT_EQ (readSetlist(), (std::vector<std::string> { "A", "C" }));

    selectSong ("A");
    click (page.openButton);
    EXPECT_EQ (currentSong, "A");
    // Opening must succeed without any message from the page.
    EXPECT_TRUE (told.isEmpty()) << told.joinIntoString ("\n");
}
} // namespace
