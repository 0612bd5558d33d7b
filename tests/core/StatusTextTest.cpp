/*
 * Checks the status texts built from the shared controller state: the upper line for each mode,
 * the command, property and scale mode lines, and the lower transport line. Each case's lambda
 * changes only the globals that differ from the fixture's starting state, so every case depends on
 * SetUp running before it. The chosen text function's result is then compared with an exact
 * string, spaces included.
 */
#include "ControllerStateFixture.h"

#include "display/StatusText.h"

#include <functional>
#include <string>

namespace
{
// One table row: arrange changes the global controller state, and expected is the text that must
// be returned afterwards.
struct TextCase
{
    std::function<void()> arrange;
    std::string expected;
};

class StatusTextTest : public ControllerStateFixture
{
protected:
    // SetUp is called again for each case because TEST_F runs it only once before the test body,
    // and without it one case's assignments would leak into the next. text is a plain function
    // pointer, so any of the free text functions can be passed.
    void expectTexts (const std::vector<TextCase>& cases, std::string (*text)())
    {
        for (const auto& c : cases)
        {
            SetUp();
            c.arrange();
            EXPECT_EQ (text(), c.expected);
        }
    }
};

TEST_F (StatusTextTest, UpperLineNamesTheMode)
{
    // The tempo is zero-padded to three digits, so bpm 5 shows as 005, and keys32Role 2 shows no
    // role name. Both out-of-range modes, 5 and -1, give a single space.
    expectTexts ({
        { [] { bpm = 120; }, "Main Mode    120bpm    32keys: KB Inst" },
        { [] { bpm = 5; keys32Role = 1; }, "Main Mode    005bpm    32keys: Steps" },
        { [] { bpmMax = 999; bpm = 999; keys32Role = 2; }, "Main Mode    999bpm    32keys: " },
        { [] { mode = SnapshotMode; }, "Main Mode - Snapshot" },
        { [] { mode = 5; }, " " },
        { [] { mode = -1; }, " " },
        { [] { mode = CommandMode; }, "Command Mode - (No Steps Selected)" },
        { [] { mode = PropertyMode; }, "Property Mode " },
        { [] { mode = ScaleMode; }, "Scale Mode - C Major" },
    }, upperStatusText);
}

TEST_F (StatusTextTest, CommandModeShowsTheCommandAndTheSelection)
{
    // With no anchor set, the command name is shown in brackets. Pad 50 names no command, so
    // without a selection its text is bracketed twice. Any of executedFlag, upApplied or
    // downApplied replaces the text with EXECUTED, even when nothing is selected.
    expectTexts ({
        { [] {}, "Command Mode - (No Steps Selected)" },
        { [] { selectionAnchor = 3; }, "Command Mode - (No Command Selected)" },
        { [] { selectedCommand = 47; }, "Command Mode - (Copy)" },
        { [] { selectedCommand = 47; selectionAnchor = 3; }, "Command Mode - Copy" },
        { [] { selectedCommand = 60; selectionAnchor = 0; }, "Command Mode - Transpose (Circle)" },
        { [] { selectedCommand = 52; }, "Command Mode - (Transpose (Oct))" },
        { [] { selectedCommand = 50; selectionAnchor = 0; }, "Command Mode - (No Command Selected)" },
        { [] { selectedCommand = 50; }, "Command Mode - ((No Command Selected))" },
        { [] { selectedCommand = 55; executedFlag = 1; }, "Command Mode - EXECUTED" },
        { [] { upApplied = 1; }, "Command Mode - EXECUTED" },
        { [] { selectedCommand = 44; selectionAnchor = 0; downApplied = 1; }, "Command Mode - EXECUTED" },
    }, commandModeText);

    // names and pads run in parallel: names[i] is the label expected for command pad pads[i]. Both
    // arrays must match the loop bound of 13.
    const char* const names[] { "Reverse", "Transpose", "Ripple Paste", "Paste", "Copy", "Rotation", "Transpose (Oct)",
                                "Ripple Cut", "Cut", "Transpose (Circle)", "Ripple Insert", "Ripple Delete", "Delete" };
    const std::uint8_t pads[] { 43, 44, 45, 46, 47, 51, 52, 54, 55, 60, 61, 62, 63 };
    // One SetUp and one anchor at 0 serve all thirteen pads, because only selectedCommand changes
    // between rounds.
    SetUp();
    selectionAnchor = 0;
    for (int i = 0; i < 13; ++i)
    {
        selectedCommand = pads[i];
        EXPECT_EQ (commandModeText(), std::string ("Command Mode - ") + names[i]);
    }
}

TEST_F (StatusTextTest, PropertyModeShowsCategoryAndItem)
{
    // Builds an arrange lambda that writes the same item into all three item fields, so whichever
    // category is chosen finds it. The values are captured by copy because the lambda is stored in
    // the case table.
    const auto choose = [] (std::uint8_t category, std::uint8_t item)
    {
        return [category, item]
        {
            propertyCategory = category;
            generalItem = trackItem = stepItem = item;
        };
    };
    // Categories 47, 55 and 63 read General, Track and Step. An item that the category does not
    // list, such as 255, or 44 under General, leaves a trailing space, and category 40 drops the
    // category as well. For step items 46 and 54, stepViewStatus 0 to 4 adds OFF, MUTE, ON, TIE or
    // SKIP, and 5 adds nothing.
    expectTexts ({
        { choose (47, 255), "Property Mode - General " },
        { choose (47, 42), "Property Mode - General - Clear Sequence Data" },
        { choose (47, 45), "Property Mode - General - Step Offset" },
        { choose (47, 46), "Property Mode - General - BPM (Tempo)" },
        { choose (47, 50), "Property Mode - General - Resume Sequence Data" },
        { choose (47, 54), "Property Mode - General - Scale : Major" },
        { [] { propertyCategory = 47; generalItem = 54; scale = 25; }, "Property Mode - General - Scale : <User Scale Buffer>" },
        { [] { propertyCategory = 47; generalItem = 54; scale = 24; }, "Property Mode - General - Scale : User Scale 10" },
        { choose (47, 62), "Property Mode - General - Root" },
        { choose (47, 44), "Property Mode - General " },
        { choose (55, 255), "Property Mode - Track " },
        { choose (55, 44), "Property Mode - Track - Swing Value" },
        { choose (55, 45), "Property Mode - Track - MIDI Ch." },
        { choose (55, 46), "Property Mode - Track - Step Time" },
        { choose (55, 53), "Property Mode - Track - Ch. Volume" },
        { choose (55, 54), "Property Mode - Track - Number of Blocks" },
        { choose (55, 61), "Property Mode - Track - Ch. Program Change" },
        { choose (55, 62), "Property Mode - Track " },
        { choose (63, 255), "Property Mode - Step " },
        { choose (63, 44), "Property Mode - Step - Swing Responce" },
        { choose (63, 45), "Property Mode - Step - Note Number" },
        { choose (63, 53), "Property Mode - Step - Velocity" },
        { choose (63, 60), "Property Mode - Step - Gate Time (Staccato)" },
        { choose (63, 46), "Property Mode - Step - SKIP Status" },
        { [] { propertyCategory = 63; stepItem = 54; stepViewStatus = 3; }, "Property Mode - Step - MUTE/TIE Status  [TIE]" },
        { [] { propertyCategory = 63; stepItem = 46; stepViewStatus = 0; }, "Property Mode - Step - SKIP Status  [OFF]" },
        { [] { propertyCategory = 63; stepItem = 46; stepViewStatus = 1; }, "Property Mode - Step - SKIP Status  [MUTE]" },
        { [] { propertyCategory = 63; stepItem = 54; stepViewStatus = 2; }, "Property Mode - Step - MUTE/TIE Status  [ON]" },
        { [] { propertyCategory = 63; stepItem = 46; stepViewStatus = 4; }, "Property Mode - Step - SKIP Status  [SKIP]" },
        { [] { propertyCategory = 63; stepItem = 46; stepViewStatus = 5; }, "Property Mode - Step - SKIP Status" },
        { [] { propertyCategory = 63; stepItem = 53; stepViewStatus = 3; }, "Property Mode - Step - Velocity" },
        { choose (40, 46), "Property Mode " },
    }, propertyModeText);
}

TEST_F (StatusTextTest, ScaleModeShowsRootScaleAndPanel)
{
    // Root 12 is past the twelve note names and shows as --. Each scaleSubMode panel brackets what
    // it edits, while sub mode 8 brackets nothing. The transpose panel prints the target and the
    // applied amount with signs, for example +11 and -1.
    expectTexts ({
        { [] {}, "Scale Mode - C Major" },
        { [] { root = 1; scale = 0; }, "Scale Mode - C# Chromatic" },
        { [] { root = 11; scale = 14; }, "Scale Mode - B Whole-Half Dim" },
        { [] { root = 12; }, "Scale Mode - -- Major" },
        { [] { root = 10; scaleSubMode = scaleSelectPanel; }, "Scale Mode - A# [Major]" },
        { [] { scale = 15; scaleSubMode = saveScalePanel; }, "Scale Mode - Save Scale to [User Scale 1]" },
        { [] { root = 6; scale = 13; scaleSubMode = rootPanel; }, "Scale Mode - [F#] Half-Whole Dim" },
        { [] { scaleSubMode = totalTransposePanel; }, "Scale Mode - Total Transpose [C, +0 (in force +0)] " },
        { [] { root = 3; scaleSubMode = totalTransposePanel; transposeTarget = 11; transposeApplied = -1; },
          "Scale Mode - Total Transpose [D#, +11 (in force -1)] " },
        { [] { scale = 25; scaleSubMode = 8; }, "Scale Mode - C <User Scale Buffer>" },
    }, scaleModeText);
}

TEST_F (StatusTextTest, LowerLineShowsTransportAndSteps)
{
    // Play positions print one higher, in three digits: step 127 reads 128 and step 0 reads 001.
    expectTexts ({
        { [] {}, "[STOP]  Tr1: 001  Tr2: 001  Tr3: 001  Tr4: 001" },
        { []
          {
              playing = 1;
              playStep[0] = 127;
              playStep[1] = 9;
              playStep[2] = 99;
              playStep[3] = 0;
          },
          "[PLAY]  Tr1: 128  Tr2: 010  Tr3: 100  Tr4: 001" },
    }, lowerStatusText);
}
} // namespace
