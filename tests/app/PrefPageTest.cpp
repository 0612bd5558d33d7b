/*
 * Tests of the preferences page against the global settings it edits. Each test sets the globals,
 * builds a PrefPageContents, and drives its combo boxes, slider, toggles and folder choice. It
 * then checks both the globals and what the controls show. pumpMessages runs the queued
 * notifications before each check, so the page has finished updating when it is read.
 */
#include "SettingsFixture.h"

#include "controller/input/FunctionPads.h"
#include "settings/PrefPage.h"

namespace
{
using PrefPageTest = SettingsPageTest;

// Item IDs are the action number plus one, because JUCE reserves ID 0 for "nothing selected":
// action 0 is ID 1. The synchronous notification runs the page's handler at once. Pumping
// afterwards runs whatever the handler posted, so the other pads' lists are current before they
// are read.
void choose (juce::ComboBox& list, int action)
{
    list.setSelectedId (action + 1, juce::sendNotificationSync);
    pumpMessages();
}

TEST_F (PrefPageTest, FunctionPadChoicesAreNormalisedAndTheListsShowTheResult)
{
    // [F1] (index 0) starts with Snapshot and [F4] (index 3) with a clipboard action, so the cases
    // below can move Snapshot between them.
    const std::uint8_t start[numFuncPads] { actionSnapshot, actionNone, actionMute, actionClipboard1 };
    std::copy (std::begin (start), std::end (start), std::begin (funcPadAction));
    PrefPageContents page;
    pumpMessages(); // the build-time notifications run once and change nothing
    // A set that already holds each exclusive action once is left exactly as it was.
    EXPECT_EQ (std::vector<int> (std::begin (funcPadAction), std::end (funcPadAction)),
               (std::vector<int> { actionSnapshot, actionNone, actionMute, actionClipboard1 }));
    EXPECT_EQ (page.funcPadLists[0].getText(), "Snapshot");

    // "Snapshot" for [F4] while [F1] holds it: [F1] is cleared.
    choose (page.funcPadLists[3], actionSnapshot);
    EXPECT_EQ (funcPadAction[3], actionSnapshot);
    EXPECT_EQ (funcPadAction[0], actionNone);
    // snapshotFuncPad follows the pad that now holds Snapshot, here index 3.
    EXPECT_EQ (snapshotFuncPad, 3);
    EXPECT_EQ (page.funcPadLists[0].getText(), "(None)");

    // "Snapshot" for [F1] while [F4] holds it: [F1] goes back to "(None)" at once.
    choose (page.funcPadLists[0], actionSnapshot);
    // Unlike the case above, this choice is refused rather than taking Snapshot over: [F4] keeps
    // it and [F1]'s own choice is undone.
    EXPECT_EQ (funcPadAction[0], actionNone);
    EXPECT_EQ (funcPadAction[3], actionSnapshot);
    EXPECT_EQ (page.funcPadLists[0].getText(), "(None)");

    // "JavaScript Event" and "(None)" may be held by several pads.
    choose (page.funcPadLists[1], actionScriptEvent);
    choose (page.funcPadLists[2], actionScriptEvent);
    // Neither pad loses its choice to the other, so no earlier holder is cleared for these shared
    // actions.
    EXPECT_EQ (funcPadAction[1], actionScriptEvent);
    EXPECT_EQ (funcPadAction[2], actionScriptEvent);
    EXPECT_EQ (page.funcPadLists[1].getText(), "JavaScript Event");
}

TEST_F (PrefPageTest, UserScaleCountOffersExactlyThatManyUserScales)
{
    userScaleCount = 0;
    // Bit 3 belongs to a preset scale and must survive. The user-range bits afterwards are decided
    // by the count alone, whatever they held before.
    availableScales = (1 << 3) | (1 << 20) | (1 << 24);
    PrefPageContents page;
    EXPECT_EQ (page.userScales.getValue(), 1.0) << "a stored 0 shows the minimum";
    EXPECT_EQ (userScaleCount, 0) << "and stays 0 until the slider moves";

    // With first user type f, a count of 3 sets bits f, f+1 and f+2 and clears f+3 up to
    // f+numUserScales-1, as the loop checks.
    page.userScales.setValue (3, juce::sendNotificationSync);
    EXPECT_EQ (userScaleCount, 3);
    for (int type = firstUserScaleType; type < firstUserScaleType + numUserScales; ++type)
        EXPECT_EQ ((availableScales >> type) & 1, type < firstUserScaleType + 3 ? 1 : 0) << type;
    EXPECT_EQ ((availableScales >> 3) & 1, 1) << "preset scales are left alone";
}

TEST_F (PrefPageTest, TogglesSetOrClearTheirOwnBitOrSetting)
{
    // Bits 0 to 14 all set, so every scale toggle starts ticked. Clearing type 1 leaves 0x7FFD.
    availableScales = 0x7FFF;
    // Scale 1 is both current and the type whose toggle is clicked first, so this checks that
    // unticking it leaves the current scale as it was.
    scale.store (1);
    pasteFilter[2] = 0;
    quickAction = 0;
    autoResume = 1;
    PrefPageContents page;
    EXPECT_TRUE (page.scaleToggles[0].getToggleState());
    EXPECT_TRUE (page.behaviourToggles[2].getToggleState());

    click (page.scaleToggles[0]); // "MJ (Major)", type 1
    EXPECT_EQ (availableScales, 0x7FFF & ~(1 << 1));
    EXPECT_EQ (scale.load(), 1) << "the current scale is not the page's to change";
    click (page.scaleToggles[13]); // "WH (Whole-Half Diminished)", type 14
    EXPECT_EQ ((availableScales >> 14) & 1, 0);

    // pasteFilter[2] is a bit mask indexed by toggle: toggle 3 sets 1 << 3 = 8, toggle 6 adds 64,
    // and toggle 3 again removes 8, leaving 64.
    click (page.pasteFilterToggles[2][3]);
    EXPECT_EQ (pasteFilter[2], 1 << 3);
    click (page.pasteFilterToggles[2][6]);
    click (page.pasteFilterToggles[2][3]);
    EXPECT_EQ (pasteFilter[2], 1 << 6);

    // Pairs each behaviour toggle with the int setting it owns, so one loop can check that every
    // toggle flips its own setting.
    struct Case
    {
        size_t toggle;
        int* setting;
    };
    const Case behaviours[] { { 0, &quickAction }, { 1, &stepPreviewOnPlayback }, { 2, &autoResume }, { 3, &oneNotePerStep } };
    for (const auto& c : behaviours)
    {
        // Reading the value before the click lets the check hold whatever the setting started at.
        const int before = *c.setting;
        click (page.behaviourToggles[c.toggle]);
        EXPECT_EQ (*c.setting, before == 0 ? 1 : 0) << c.toggle;
    }
    // The master paste-filter switch is checked the same way, independent of the per-pad masks
    // above.
    const int before = pasteFilterOn;
    click (page.pasteFilterToggle);
    EXPECT_EQ (pasteFilterOn, before == 0 ? 1 : 0);
}

TEST_F (PrefPageTest, ScopeListsAndTheExportFolder)
{
    // Scope settings are list indices: 3 shows "All Tracks with Snapshot" and 2 shows "All
    // Tracks". Since IDs are the index plus one, ID 1 stores 0 and ID 2 stores 1.
    totalTransposeScope = 3;
    fitScope = 2;
    midiFilePath = "/old/place";
    PrefPageContents page;
    EXPECT_EQ (page.totalTransposeList.getText(), "All Tracks with Snapshot");
    EXPECT_EQ (page.fitList.getText(), "All Tracks");
    EXPECT_EQ (page.folderField.getText(), "/old/place");

    page.totalTransposeList.setSelectedId (1, juce::sendNotificationSync);
    page.fitList.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (totalTransposeScope, 0);
    EXPECT_EQ (fitScope, 1);

    // A default juce::File is what a cancelled folder chooser hands over; the stored path and
    // field must not change.
    page.takeChosenFolder (juce::File());
    EXPECT_EQ (midiFilePath, "/old/place") << "a cancelled choice changes nothing";
    // The temp directory is a real folder on any platform, so the accepted path can be compared
    // exactly.
    const auto chosen = juce::File::getSpecialLocation (juce::File::tempDirectory);
    page.takeChosenFolder (chosen);
    EXPECT_EQ (midiFilePath, chosen.getFullPathName().toStdString());
    EXPECT_EQ (page.folderField.getText(), chosen.getFullPathName());
}
} // namespace
