/*
 * Drives ControllerPageContents through the settings fixture's globals and its recording host. The
 * tests build the page, click its radio buttons and toggles, move its sliders and commit its
 * key-row editors. They then read back the stored settings, the colour codes, the bytes recorded
 * on the controller port and the count of screen refreshes. Each test sets the globals it depends
 * on before building the page, because the page reflects and repairs them as it is constructed.
 * The last test gives the page a MidiDev with a fake backend and checks where the device manager's
 * port boxes are laid out and that they are detached again when the page goes.
 */
#include "FakeMidiBackend.h"
#include "SettingsFixture.h"

#include "midi/MidiDev.h"
#include "settings/ControllerPage.h"

namespace
{
using Bytes = std::vector<std::uint8_t>;
using ControllerPageTest = SettingsPageTest;

// What the recording host holds for the controller port, one byte vector per message.
std::vector<Bytes> controllerBytes (const RecordingHost& host) { return host.bytesOn (RecordingHost::Port::Controller); }

TEST_F (ControllerPageTest, ChoosingATypeCleansUpTheOldControllerAndSetsUpTheNewOneAtOnce)
{
    // The type and the pad tables are set up as they would be with an MK1 connected before
    // anything is captured.
    controllerType.store (LaunchpadMk1);
    buildPadTables();

    // What the two types send on their own: the MK1's clean-up, the MK2's set-up.
    clearController();
    // The expected bytes are captured by calling the clean-up for MK1 and the set-up for MK2
    // directly. The recorder is cleared after each capture so the two stay apart.
    const auto oldCleanUp = controllerBytes (recorder);
    recorder.clear();
    controllerType.store (LaunchpadMk2);
    initialiseController();
    const auto newSetUp = controllerBytes (recorder);
    recorder.clear();
    // The type goes back to MK1 so that the page starts from it.
    controllerType.store (LaunchpadMk1);
    ASSERT_FALSE (oldCleanUp.empty());
    ASSERT_FALSE (newSetUp.empty());

    ControllerPageContents page (nullptr);
    // The list's ids are the type values plus one, because a combo box id of 0 means nothing is
    // selected.
    EXPECT_EQ (page.typeList.getSelectedId(), LaunchpadMk1 + 1);
    EXPECT_TRUE (controllerBytes (recorder).empty()) << "building the page sends nothing";
    // getItemText takes an index, so the script-controlled entry sits at the index equal to its
    // type value.
    EXPECT_EQ (page.typeList.getItemText (ScriptControlled), "JavaScript-Controlled");

    // With synchronous notification, the page's change handler runs before this call returns, so
    // the stored type and the sent bytes can be read on the next line.
    page.typeList.setSelectedId (LaunchpadMk2 + 1, juce::sendNotificationSync);

    EXPECT_EQ (controllerType.load(), LaunchpadMk2);
    const auto sent = controllerBytes (recorder);
    // The old type's clean-up must come first and the new type's set-up right after it. The >=
    // allows further messages to follow both.
    ASSERT_GE (sent.size(), oldCleanUp.size() + newSetUp.size());
    EXPECT_EQ (std::vector<Bytes> (sent.begin(), sent.begin() + static_cast<long> (oldCleanUp.size())), oldCleanUp);
    EXPECT_EQ (std::vector<Bytes> (sent.begin() + static_cast<long> (oldCleanUp.size()),
                                   sent.begin() + static_cast<long> (oldCleanUp.size() + newSetUp.size())),
               newSetUp);
}

TEST_F (ControllerPageTest, RadioGroupsRepairStoredValuesOutOfRangeAndWriteTheClickedChoice)
{
    controllerType.store (LaunchpadMk1);
    // 7 and 9 lie outside both button groups, so constructing the page must reset both settings to
    // 0 and tick the first button of each.
    launchpadBrightness = 7;
    generalControllerOffSelect = 9;
    ControllerPageContents page (nullptr);

    EXPECT_EQ (launchpadBrightness, 0);
    EXPECT_TRUE (page.brightnessButtons[0].getToggleState());
    EXPECT_EQ (generalControllerOffSelect, 0);
    EXPECT_TRUE (page.offSelectButtons[0].getToggleState());
    EXPECT_FALSE (page.offSelectButtons[1].getToggleState());

    // The Launchpad MK1's colour codes follow the brightness at once.
    buildColourCodes();
    // Red's MK1 code at the repaired brightness. A brightness click must rebuild it, so it may not
    // stay equal.
    const std::uint8_t lowRed = colourCode[Red];
    click (page.brightnessButtons[2]);
    EXPECT_EQ (launchpadBrightness, 2);
    EXPECT_FALSE (page.brightnessButtons[0].getToggleState());
    EXPECT_NE (colourCode[Red], lowRed);
    click (page.brightnessButtons[1]);
    EXPECT_EQ (launchpadBrightness, 1);

    click (page.offSelectButtons[1]);
    EXPECT_EQ (generalControllerOffSelect, 1);
    EXPECT_FALSE (page.offSelectButtons[0].getToggleState());
    click (page.offSelectButtons[0]);
    EXPECT_EQ (generalControllerOffSelect, 0);
}

TEST_F (ControllerPageTest, ColourAndIntervalSlidersWriteTheirSettings)
{
    controllerType.store (LaunchpadMk2);
    // With custom colours off, a Launchpad colour slider only stores its setting. Once
    // useCustomColour is ticked, colourCode takes the custom value, and later slider moves reach
    // it too.
    launchpadUseCustomColour = 0;
    buildColourCodes();
    ControllerPageContents page (nullptr);
    EXPECT_EQ (page.launchpadColourSliders[Green].getValue(), launchpadCustomColour[Green]);
    EXPECT_EQ (page.generalColourSliders[Amber].getValue(), generalControllerColour[Amber]);

    // Custom colours off: the setting changes, the codes stay the type's own.
    const std::uint8_t rgbRed = colourCode[Red];
    page.launchpadColourSliders[Red].setValue (33, juce::sendNotificationSync);
    EXPECT_EQ (launchpadCustomColour[Red], 33);
    EXPECT_EQ (colourCode[Red], rgbRed);

    click (page.useCustomColour);
    EXPECT_EQ (launchpadUseCustomColour, 1);
    EXPECT_EQ (colourCode[Red], 33);
    page.launchpadColourSliders[Red].setValue (44, juce::sendNotificationSync);
    EXPECT_EQ (colourCode[Red], 44);

    // The type changes under the page without rebuilding it, and the amber slider then writes
    // straight into colourCode as well as into its setting.
    controllerType.store (GeneralController);
    page.generalColourSliders[Amber].setValue (127, juce::sendNotificationSync);
    EXPECT_EQ (generalControllerColour[Amber], 127);
    EXPECT_EQ (colourCode[Amber], 127);

    click (page.intervalOn);
    // Compared with the toggle's own state, since the test does not fix the interval's starting
    // value.
    EXPECT_EQ (generalControllerIntervalOn, page.intervalOn.getToggleState() ? 1 : 0);
    page.intervalSE.setValue (20, juce::sendNotificationSync);
    page.intervalRT.setValue (3, juce::sendNotificationSync);
    EXPECT_EQ (generalControllerIntervalSE, 20);
    EXPECT_EQ (generalControllerIntervalRT, 3);
}

TEST_F (ControllerPageTest, KeyRowsTakeOnlyExactlyTheirNumberOfAssignableKeys)
{
    computerKeyboardRows[0] = "QWERTYUI";
    computerKeyboardFuncPads = "9OL.";
    ControllerPageContents page (nullptr);
    auto& row = *page.keyRowEditors[0];
    auto& pads = *page.keyRowEditors[3];
    EXPECT_EQ (row.getText(), "QWERTYUI");
    EXPECT_EQ (pads.getText(), "9OL.");

    struct Case
    {
        bool funcPads;
        const char* typed;
        const char* shownBeforeCommit;
        const char* setting;
    };
    // A row takes exactly eight keys and the function pads four. Typing drops lower case and
    // blanks and stops at the limit. A commit with fewer keys than that brings the old setting
    // back.
    const Case cases[] {
        { false, "qwer", "", "QWERTYUI" },              // lower case is dropped
        { false, "QWERTYU", "QWERTYU", "QWERTYUI" },    // seven keys: the old row comes back
        { false, "ZXCV BNM,", "ZXCVBNM,", "ZXCVBNM," }, // the blank is dropped, eight remain
        { false, "1234567890", "12345678", "12345678" }, // more than eight are not taken in
        { false, "[];-+/.,", "[];-+/.,", "[];-+/.," },
        { true, "ABC", "ABC", "9OL." },
        { true, "ABCDE", "ABCD", "ABCD" },
    };
    for (const auto& c : cases)
    {
        auto& editor = c.funcPads ? pads : row;
        editor.clear();
        editor.insertTextAtCaret (c.typed);
        EXPECT_EQ (editor.getText(), c.shownBeforeCommit) << c.typed;
        // A refresh is expected only when the committed text is the text shown, that is, when the
        // row was taken. For "qwer" nothing is shown and the old row stays, so no refresh is
        // expected.
        const int refreshesBefore = recorder.screenRefreshes;
        editor.commit();
        const auto& setting = c.funcPads ? computerKeyboardFuncPads : computerKeyboardRows[0];
        EXPECT_EQ (recorder.screenRefreshes > refreshesBefore, std::string (c.setting) == c.shownBeforeCommit)
            << c.typed << ": the Controller Screen shows the key names of a taken row at once";
        EXPECT_EQ (setting, c.setting) << c.typed;
        EXPECT_EQ (editor.getText(), c.setting) << c.typed;
    }
}

TEST_F (ControllerPageTest, DisplayInformationStoresItsStateAndRefreshesTheScreen)
{
    controllerScreenInfo = true;
    ControllerPageContents page (nullptr);
    EXPECT_TRUE (page.screenInfo.getToggleState());
    click (page.screenInfo);
    EXPECT_FALSE (controllerScreenInfo);
    // Exactly one refresh: building the page sends none, and the click sends one.
    EXPECT_EQ (recorder.screenRefreshes, 1);
}

TEST_F (ControllerPageTest, ShowsTheDeviceManagersPortBoxesAndGivesThemBackUndeleted)
{
    auto devices = std::make_shared<FakeMidiDevices>();
    MidiDev dev (std::make_unique<FakeMidiBackend> (devices));
    const MidiPortRole shown[] { MidiPortRole::ControllerIn, MidiPortRole::ControllerOut, MidiPortRole::KeyboardIn };
    {
        ControllerPageContents page (nullptr);
        ControllerPageContents withPorts (&dev);
        // The page is given a width of 590 and far too much height, and its layout sets its height
        // back to pageHeight. The expected rectangles follow from that width: the keyboard box
        // starts at x 10 and is 570 wide, leaving 10 on each side.
        withPorts.setSize (590, 10000);
        paintOnce (withPorts);
        EXPECT_EQ (withPorts.getHeight(), ControllerPageContents::pageHeight);
        for (auto role : shown)
            EXPECT_EQ (dev.getComboBox (role).getParentComponent(), &withPorts);
        EXPECT_EQ (dev.getComboBox (MidiPortRole::ControllerIn).getBounds(), juce::Rectangle<int> (50, 70, 530, 20));
        EXPECT_EQ (dev.getComboBox (MidiPortRole::ControllerOut).getBounds(), juce::Rectangle<int> (50, 100, 530, 20));
        EXPECT_EQ (dev.getComboBox (MidiPortRole::KeyboardIn).getBounds(), juce::Rectangle<int> (10, 888, 570, 20));
        EXPECT_EQ (withPorts.keyRowEditors[3]->getBounds(), juce::Rectangle<int> (210, 728, 370, 20));
        EXPECT_EQ (withPorts.generalColourSliders[Amber].getBounds(), juce::Rectangle<int> (185, 488, 85, 20));
    }
    for (auto role : shown)
        EXPECT_EQ (dev.getComboBox (role).getParentComponent(), nullptr);
}
} // namespace
