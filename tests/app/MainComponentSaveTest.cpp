/*
 * Checks that MainComponent's saved-state fingerprint moves with each of three kinds of change (a
 * sequence note, the tempo setting and the script text), and that saveFiles then writes all three
 * files into the session folder with those changes in them. The temporary folder is made the
 * session folder before the component is constructed, and the written files are looked for there.
 */
#include "TempFolder.h"

#include "app/AppPaths.h"
#include "app/MainComponent.h"
#include "engine/SequenceData.h"

#include <gtest/gtest.h>

namespace
{
// A session manager's save writes every file while Velka runs on, and its
// dirty report follows a fingerprint that every kind of saved change moves.
TEST (MainComponentSaveTest, SavesEveryFileAndTheFingerprintFollowsEachKindOfChange)
{
    TempFolder folder;
    AppPaths::useSessionFolder (juce::File (juce::String (folder.text())));
    MainComponent main;

    // A change to make, with a label that names it in any failure message.
    struct Change
    {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] {
        { "a note", [] { steps[0][3].Note[0] = 67; } },
        { "a setting", [] { bpm.store (static_cast<std::uint16_t> (bpm.load() == 97 ? 98 : 97)); } },
        { "the script", [&main] { main.getJavaScript()->getDocument().replaceAllContent ("// changed"); } },
    };
    for (const auto& change : changes)
    {
        // The fingerprint is read again before each change, so each change is checked on its own
        // against the state left by the one before.
        const auto before = main.savedStateFingerprint();
        change.make();
        EXPECT_NE (main.savedStateFingerprint(), before) << change.what;
    }

    // An empty result is what the test takes as a save with no errors.
    EXPECT_TRUE (main.saveFiles().isEmpty());
    const juce::File saved (juce::String (folder.text()));
    for (const auto* name : { "Velka.dat", "Velka.xml", "Velka.js" })
        EXPECT_TRUE (saved.getChildFile (name).existsAsFile()) << name;
    juce::MemoryBlock sequence;
    ASSERT_TRUE (saved.getChildFile ("Velka.dat").loadFileAsData (sequence));
    // The test expects 14 bytes per step, so the first note byte of step 3 sits at offset 3 × 14 =
    // 42 and must hold the 67 written above.
    ASSERT_GT (sequence.getSize(), 3u * 14u);
    EXPECT_EQ (static_cast<std::uint8_t> (sequence[3 * 14]), 67);
    EXPECT_EQ (saved.getChildFile ("Velka.js").loadFileAsString(), "// changed");
    // The settings file must hold the BPM entry as a name/val attribute pair carrying the tempo as
    // it stands after the toggle.
    EXPECT_TRUE (saved.getChildFile ("Velka.xml").loadFileAsString().contains ("name=\"BPM\" val=\"" + juce::String (bpm.load()) + "\""));
}
} // namespace
