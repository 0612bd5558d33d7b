/*
 * Tests property-mode editing through ControllerStateFixture. Each test chooses a category and
 * item with chooseProperty, then drives the up, down and action pads, the step pads and shift, and
 * reads back the shared values they change. The key and step events act on the chosen item, so
 * chooseProperty comes first in every test. Table-driven tests call SetUp again for each row,
 * because the edited values are shared variables that survive from one row to the next. The cases
 * cover stepping with clamp and wrap, change reporting, volume output, scale skipping, tap tempo,
 * step status views, the bar editor and the letter pictures.
 */
#include "ControllerStateFixture.h"

#include "controller/profiles/ControllerProfiles.h"
#include "controller/leds/LedFeedback.h"
#include "display/StatusText.h"

#include <functional>
#include <string>

namespace
{
// Adds nothing to ControllerStateFixture and only gives these tests their own suite name.
class PropertyEditTest : public ControllerStateFixture {};

// Short names for the fixture's property pads keep the case tables readable.
constexpr std::uint8_t upPad = propertyUpPad;
constexpr std::uint8_t downPad = propertyDownPad;
constexpr std::uint8_t actionPad = propertyActionPad;

// One row of the stepping table: the category and item to choose, a setup step, the pad and event
// to send, whether shift is held, how to read the result back and the value expected.
struct StepCase
{
    const char* what;
    std::uint8_t category, item;
    // Runs after chooseProperty, so it can overwrite whatever choosing the item left in place
    // before the key event arrives.
    std::function<void()> arrange;
    std::uint8_t pad;
    int event;
    bool shift;
    // Returns the edited value as int, so bytes, bitfields and loaded values all compare with one
    // EXPECT_EQ.
    std::function<int()> value;
    int expected;
};

TEST_F (PropertyEditTest, UpAndDownStepClampAndWrap)
{
    const auto bpmValue = [] { return int (bpm.load()); };
    const auto rootValue = [] { return int (root.load()); };
    // Takes a pointer to a TrackProp member and returns a reader for that field on track 0, so
    // rows for different fields share one helper.
    const auto trackValue = [] (auto field) { return [field] { return int (trackProps[0].*field); }; };
    // With shift, bpm 395 ends at 399 and bpm 3 ends at 1, so a shifted step clamps rather than
    // overshooting. With bpmMax 255, bpm 250 stops at 255 instead. Channel 3 with shift becomes
    // 13, a step of ten. Volume 120 clamps at 127 and program 5 clamps at 0. Root wraps between 0
    // and 11 and moves by one even with shift, and Blocks also moves by one. Swing 40 with shift
    // reaches 48, and -47 held down stops at -48.
    const StepCase cases[] {
        { "bpm shift up to the maximum", 47, 46, [] { bpm = 395; }, upPad, Press, true, bpmValue, 399 },
        { "bpm hold repeats", 47, 46, [] { bpm = 120; }, upPad, Hold, false, bpmValue, 121 },
        { "bpm not below 1", 47, 46, [] { bpm = 3; }, downPad, Press, true, bpmValue, 1 },
        { "bpm maximum setting", 47, 46, [] { bpm = 250; bpmMax = 255; }, upPad, Press, true, bpmValue, 255 },
        { "root wraps down", 47, 62, [] { root = 0; }, downPad, Press, false, rootValue, 11 },
        { "root wraps up", 47, 62, [] { root = 11; }, upPad, Press, false, rootValue, 0 },
        { "root ignores shift", 47, 62, [] { root = 4; }, upPad, Press, true, rootValue, 5 },
        { "step offset clamps low", 47, 45, [] { stepOffset = -195; }, downPad, Press, true,
          [] { return int (stepOffset.load()); }, -199 },
        { "step time", 55, 46, [] { trackProps[0].StepTime = 4; }, upPad, Press, true,
          trackValue (&TrackProp::StepTime), 5 },
        { "blocks step by one with shift", 55, 54, [] { trackProps[0].Blocks = 1; }, upPad, Press, true,
          trackValue (&TrackProp::Blocks), 2 },
        { "channel", 55, 45, [] { trackChannel[0] = 3; }, upPad, Press, true, [] { return int (trackChannel[0]); }, 13 },
        { "channel refused while playing", 55, 45, [] { trackChannel[0] = 3; playing = 1; }, upPad, Press, false,
          [] { return int (trackChannel[0]); }, 3 },
        { "volume", 55, 53, [] { channelVolume[0] = 120; }, upPad, Press, true, [] { return int (channelVolume[0]); }, 127 },
        { "program", 55, 61, [] { channelProgram[0] = 5; }, downPad, Press, true, [] { return int (channelProgram[0]); }, 0 },
        { "swing to the time base", 55, 44, [] { trackProps[0].SwingValue = 40; }, upPad, Press, true,
          [] { return int (trackProps[0].SwingValue); }, 48 },
        { "swing down", 55, 44, [] { trackProps[0].SwingValue = -47; }, downPad, Hold, false,
          [] { return int (trackProps[0].SwingValue); }, -48 },
    };
    for (const auto& c : cases)
    {
        // The rows share one test body, so without this reset a row would start from the previous
        // row's values.
        SetUp();
        chooseProperty (c.category, c.item);
        c.arrange();
        // Shift goes down after the setup step and before the key event, so the event sees it
        // held.
        if (c.shift)
            press (shiftPad);
        propertyKeyEvent (c.pad, c.event);
        EXPECT_EQ (c.value(), c.expected) << c.what;
        // Cleared by hand because the refused-channel row sets playing, which would otherwise
        // refuse the channel edit in later rows.
        playing = 0;
    }
}

// changeProperty returns true only when the value really moves. At 399 a +1 is refused, -1 gives
// 398, and 0 never counts as a change. A channel edit while playing is refused and leaves the
// channel at 0.
TEST_F (PropertyEditTest, ChangeReportsOnlyRealChanges)
{
    chooseProperty (47, 46);
    bpm = 399;
    EXPECT_FALSE (changeProperty (1));
    EXPECT_TRUE (changeProperty (-1));
    EXPECT_EQ (bpm.load(), 398);
    EXPECT_FALSE (changeProperty (0));

    chooseProperty (55, 45);
    playing = 1;
    EXPECT_FALSE (changeProperty (1));
    EXPECT_EQ (trackChannel[0], 0);
}

TEST_F (PropertyEditTest, VolumeChangeSendsTheChannelSettings)
{
    chooseProperty (55, 53);
    channelVolume[0] = 100;
    // Clearing the recorder first means only the bytes caused by this key press are searched.
    recorder.clear();
    propertyKeyEvent (upPad, Press);
    ASSERT_EQ (channelVolume[0], 101);
    const auto sent = recorder.bytesOn (RecordingHost::Port::TestSound);
    // 0xB0 7 101 is a MIDI control change on channel 1 for controller 7 with the new value. The
    // find succeeds if any recorded message matches, so other messages may be sent alongside it.
    EXPECT_NE (std::find (sent.begin(), sent.end(), std::vector<std::uint8_t> { 0xB0, 7, 101 }), sent.end());
}

TEST_F (PropertyEditTest, ScaleItemSkipsUnavailableScales)
{
    // Bits 1, 4 and 16 are the only offered scale types. Up walks 4, 16 and wraps to 1, and down
    // walks back 16 and then 4.
    availableScales = (1 << 1) | (1 << 4) | (1 << 16);
    chooseProperty (47, 54);
    const struct
    {
        std::uint8_t pad;
        int expected;
    } moves[] { { upPad, 4 }, { upPad, 16 }, { upPad, 1 }, { downPad, 16 }, { downPad, 4 } };
    // Each move starts from the previous move's result, so the order of the table matters.
    for (const auto& m : moves)
    {
        propertyKeyEvent (m.pad, Press);
        EXPECT_EQ (scale.load(), m.expected);
    }
}

// Presses pad 56 at the given times as pad input records them.
void tap (std::initializer_list<std::uint32_t> times)
{
    for (std::uint32_t t : times)
    {
        // The new time is set before the Press and becomes the previous time only after it, the
        // same order in which pad input records a tap.
        pressTime[actionPad] = t;
        propertyKeyEvent (actionPad, Press);
        previousPressTime[actionPad] = pressTime[actionPad];
        propertyKeyEvent (actionPad, Release);
    }
}

TEST_F (PropertyEditTest, TapTempoAveragesTheTapsWithoutTheLargest)
{
    struct Case
    {
        const char* what;
        std::initializer_list<std::uint32_t> times;
        int expectedBpm;
        int expectedCount;
    };
    // Taps 500 ms apart give 120 bpm, and the count is one less than the taps. Intervals of 500,
    // 400 and 600 ms give 120, 150 and 100. Dropping the largest, 150, leaves an average of 110.
    // With only 120 and 150, dropping 150 leaves 120. A 1300 ms gap is slower than 50 bpm, so it
    // resets the count to 0 but keeps the 120 already set. A 100 ms gap would be 600 and is held
    // to 399. Of seven taps, the 300 ms interval falls out and five intervals of 120 remain.
    const Case cases[] {
        { "four taps 500 ms apart", { 10000, 10500, 11000, 11500 }, 120, 3 },
        { "one tap sets nothing", { 10000, 10500 }, 100, 1 },
        { "120, 150 and 100 without 150", { 10000, 10500, 10900, 11500 }, 110, 3 },
        { "the first two: the smaller", { 10000, 10500, 10900 }, 120, 2 },
        { "taps slower than 50 reset", { 10000, 10500, 11000, 12300 }, 120, 0 },
        { "a fast tap is limited to the maximum", { 10000, 10100, 10200 }, 399, 2 },
        { "the oldest of five falls out", { 10000, 10300, 10800, 11300, 11800, 12300, 12800 }, 120, 6 },
    };
    for (const auto& c : cases)
    {
        // Resets the tap state between rows. The starting bpm of 100 then shows which rows set
        // nothing.
        SetUp();
        bpm = 100;
        chooseProperty (47, 46);
        tap (c.times);
        EXPECT_EQ (bpm.load(), c.expectedBpm) << c.what;
        EXPECT_EQ (tapCount, c.expectedCount) << c.what;
    }
}

TEST_F (PropertyEditTest, TapsAfterManyCountKeepAveraging)
{
    chooseProperty (47, 46);
    // Each call is a separate tap 500 ms after the last, so the count climbs well past five.
    for (std::uint32_t i = 0; i < 300; ++i)
        tap ({ 10000 + 500 * i });
    EXPECT_GE (tapCount, 5);
    // A 400 ms gap is 150 bpm. Averaged with four taps of 120 after dropping the largest, it still
    // gives 120.
    tap ({ 10000 + 500 * 299 + 400 }); // 150 joins four taps of 120
    EXPECT_EQ (bpm.load(), 120);
}

TEST_F (PropertyEditTest, ActionPadTogglesTripletAndClearsOnRelease)
{
    // On this item the action pad toggles Tripret on each press, and the release in between does
    // nothing to it.
    chooseProperty (55, 46);
    propertyKeyEvent (actionPad, Press);
    EXPECT_EQ (trackProps[0].Tripret, 1);
    propertyKeyEvent (actionPad, Release);
    propertyKeyEvent (actionPad, Press);
    EXPECT_EQ (trackProps[0].Tripret, 0);

    setNotes (2, 7, { 64 });
    // On this item the press only arms the clear. The note on track 2 step 7 survives the press,
    // is gone after the release, and the general item is deselected to 255.
    chooseProperty (47, 42);
    propertyKeyEvent (actionPad, Press);
    EXPECT_EQ (steps[2][7].Note[0], 64) << "clearing waits for the release";
    propertyKeyEvent (actionPad, Release);
    EXPECT_EQ (steps[2][7].Note[0], none);
    EXPECT_EQ (generalItem, 255);
}

TEST_F (PropertyEditTest, ChoosingTheChosenItemAgainClearsIt)
{
    chooseProperty (63, 46);
    EXPECT_EQ (stepItem, 46);
    // Choosing the item that is already chosen deselects it to 255. An item pad pressed while in
    // property mode then chooses it directly.
    chooseProperty (63, 46);
    EXPECT_EQ (stepItem, 255);
    propertyKeyEvent (60, Press);
    EXPECT_EQ (stepItem, 60);
    // Switching category keeps the step category's item 60, so each category remembers its own
    // choice.
    propertyKeyEvent (generalCategory, Press);
    EXPECT_EQ (propertyCategory, generalCategory);
    EXPECT_EQ (stepItem, 60) << "each category keeps its item";
    propertyKeyEvent (42, Press);
    EXPECT_EQ (generalItem, 42);
    EXPECT_EQ (chosenPropertyItem(), PropertyItem::ClearData);
}

TEST_F (PropertyEditTest, NoteNumberMovesTheSelectionsSingleNote)
{
    setNotes (0, 0, { 60 });
    setNotes (0, 1, { 50 });
    steps[0][1].MuteTie = muteTieMute;
    setNotes (0, 2, { 40, 45 });
    setNotes (0, 3, { 30 });
    steps[0][3].Skip = 1;
    // The selection runs from step 0 to step 3. Step 0 holds the single note, step 1 is muted,
    // step 2 holds a chord and step 3 is SKIP.
    chooseProperty (63, 45);
    select (0, 3);

    // With shift, step 0's 60 moves up an octave to 72. Every non-SKIP step in the selection then
    // takes that one note, which also clears step 1's mute and cuts step 2's chord to a single
    // note.
    press (shiftPad);
    propertyKeyEvent (upPad, Press);
    EXPECT_EQ (steps[0][0].Note[0], 72);
    EXPECT_EQ (steps[0][1].Note[0], 72);
    EXPECT_EQ (steps[0][1].MuteTie, muteTieNone);
    EXPECT_EQ (steps[0][2].Note[0], 72);
    EXPECT_EQ (steps[0][2].Note[1], none);
    EXPECT_EQ (steps[0][3].Note[0], 30) << "SKIP steps keep their notes";

    // At 127 an unshifted +1 is refused. A chord on step 0 is also refused and left as it was.
    steps[0][0].Note[0] = 127;
    release (shiftPad);
    EXPECT_FALSE (changeProperty (1)) << "already at the top";

    setNotes (0, 0, { 60, 64 });
    EXPECT_FALSE (changeProperty (1)) << "a chord is not edited";
    EXPECT_EQ (steps[0][0].Note[0], 60);
}

TEST_F (PropertyEditTest, StatusViewsToggleTheTouchedStep)
{
    setNotes (0, 5, { 60 });
    setNotes (0, 37, { 60 });
    chooseProperty (63, 46);
    // Under item 46 a step-pad press toggles Skip on the touched step and reports the Skip status.
    propertyStepEvent (5, Press);
    EXPECT_EQ (steps[0][5].Skip, 1);
    EXPECT_EQ (stepViewStatus, static_cast<int> (StepStatus::Skip));
    propertyStepEvent (5, Press);
    EXPECT_EQ (steps[0][5].Skip, 0);

    // Under item 54 a press toggles mute on a step with notes. Step 6 has no notes, so its press
    // reports TIE, and press then hold leaves it tied.
    chooseProperty (63, 54);
    propertyStepEvent (5, Press);
    EXPECT_EQ (steps[0][5].MuteTie, muteTieMute);
    propertyStepEvent (5, Press);
    EXPECT_EQ (steps[0][5].MuteTie, muteTieNone);
    propertyStepEvent (6, Press);
    EXPECT_EQ (stepViewStatus, static_cast<int> (StepStatus::Tie)) << "an OFF step becomes TIE";
    propertyStepEvent (6, Press);
    propertyStepEvent (6, Hold);
    EXPECT_EQ (steps[0][6].MuteTie, muteTieTie) << "holding ties";
    press (shiftPad);
    propertyStepEvent (5, Press);
    EXPECT_EQ (steps[0][5].MuteTie, muteTieTie) << "ON with Shift ties";

    release (shiftPad);
    // With two blocks and block 1 current, step pad 5 is step 37, since 32 + 5 = 37. Step 5 of
    // block 0 must keep its default.
    trackProps[0].Blocks = 2;
    currentBlock[0] = 1;
    steps[0][37].SwingResOn = 0;
    steps[0][37].SwingResLengthen = 0;
    chooseProperty (63, 44);
    propertyStepEvent (5, Press); // step 37 of the second block
    EXPECT_EQ (steps[0][37].SwingResOn, 1);
    // With shift, a press on a step whose swing response is already on sets Lengthen and leaves On
    // alone. An unshifted press then turns On off.
    press (shiftPad);
    propertyStepEvent (5, Press);
    EXPECT_EQ (steps[0][37].SwingResOn, 1);
    EXPECT_EQ (steps[0][37].SwingResLengthen, 1) << "Shift with swing response on";
    release (shiftPad);
    propertyStepEvent (5, Press);
    EXPECT_EQ (steps[0][37].SwingResOn, 0);
    EXPECT_EQ (steps[0][5].SwingResOn, makeDefaultStep (5).SwingResOn) << "the first block is untouched";
}

TEST_F (PropertyEditTest, StatusViewColoursPerStep)
{
    setNotes (0, 0, { 60 });
    setNotes (0, 1, { 60 });
    steps[0][1].MuteTie = muteTieMute;
    setNotes (0, 2, { 60 });
    steps[0][2].MuteTie = muteTieTie;
    steps[0][3].Skip = 1;
    // Pads 0 to 4 hold one step in each status, so one render shows all five colours per item.
    struct Case
    {
        std::uint8_t item;
        int colours[5]; // ON, MUTE, TIE, SKIP, OFF
    };
    // Under item 46 ON, MUTE, TIE and OFF are lit and only SKIP is dark. Under item 54 MUTE shows
    // Green and TIE Amber, while ON, SKIP and OFF stay dark.
    const Case cases[] {
        { 46, { Amber, Green, Green, Off, Green } },
        { 54, { Off, Green, Amber, Off, Off } },
    };
    for (const auto& c : cases)
    {
        chooseProperty (63, c.item);
        renderPropertyModePads();
        for (int pad = 0; pad < 5; ++pad)
            EXPECT_EQ (propertyLayer[pad], c.colours[pad]) << "item " << int (c.item) << " pad " << pad;
    }
}

TEST_F (PropertyEditTest, BarEditorSetsTheLevelOfTheRowPressed)
{
    setNotes (0, 9, { 60 });
    setNotes (0, 10, { 62 });
    chooseProperty (63, 53);
    // Holding step 9 opens bar page 1. There column 1 is step 9, column 2 is step 10 and column 3
    // is step 11.
    propertyStepEvent (9, Press);
    ASSERT_EQ (barPage, 1);

    const struct
    {
        std::uint8_t pad;
        std::uint8_t step;
        int velocity;
    } presses[] { { 33, 9, 127 }, { 57, 9, 31 }, { 42, 10, 95 }, { 51, 11, 0 } };
    for (const auto& p : presses)
    {
        propertyKeyEvent (p.pad, Press);
        propertyKeyEvent (p.pad, Release);
        EXPECT_EQ (steps[0][p.step].Velocity, p.velocity == 0 ? makeDefaultStep (p.step).Velocity : p.velocity)
            << "pad " << int (p.pad);
    }

    renderPropertyModePads();
    // Column 2 read top to bottom. With step 10 at 95 the top pad is dark while the rows below are
    // lit.
    const int column2[] { modeFrame[PropertyMode][34].load(), modeFrame[PropertyMode][42].load(), modeFrame[PropertyMode][50].load(),
                          modeFrame[PropertyMode][58].load() };
    EXPECT_EQ (column2[0], Off);
    EXPECT_NE (column2[1], Off);
    EXPECT_NE (column2[3], Off);

    // Releasing the held step drops the selection anchor to 255. Under item 60 with step 10 held,
    // bottom-row pad 58 sets GateTime to 0.
    propertyStepEvent (9, Release);
    EXPECT_EQ (selectionAnchor, 255);
    chooseProperty (63, 60);
    propertyStepEvent (10, Press);
    propertyKeyEvent (58, Press);
    EXPECT_EQ (steps[0][10].GateTime, 0);
}

// Pads 61 and 62 of the Step category: bars like velocity's while a step is
// held, the level of every step on the step pads without one.
TEST_F (PropertyEditTest, ProbabilityAndRatchetBarsSetTheStepAndTheStepPadsShowTheLevels)
{
    // bottom and third are the values that the bottom row and the third row from the bottom write.
    // barColour lights the column, and thirdRowViewColour is the step pad's colour at that level.
    struct Case
    {
        std::uint8_t pad;
        const char* name;
        std::function<int (std::uint8_t step)> value;
        int bottom, third; // the values of the bottom and the third row
        int barColour, thirdRowViewColour;
    };
    const Case cases[] {
        { 61, "- Probability", [] (std::uint8_t s) { return int (steps[0][s].Probability); }, 25, 75, Red, Green },
        { 62, "- Ratchet", [] (std::uint8_t s) { return int (steps[0][s].Ratchet); }, 1, 3, Green, Amber },
    };
    for (const auto& c : cases)
    {
        // Reset per row so probability edits do not carry into the ratchet row.
        SetUp();
        setNotes (0, 9, { 60 });
        setNotes (0, 10, { 62 });
        chooseProperty (63, c.pad);
        EXPECT_NE (propertyModeText().find (c.name), std::string::npos) << propertyModeText();

        propertyStepEvent (9, Press);
        ASSERT_EQ (barPage, 1) << c.name;
        propertyKeyEvent (57, Press); // column 1 is step 9, bottom row level 0
        propertyKeyEvent (57, Release);
        EXPECT_EQ (c.value (9), c.bottom) << c.name;
        propertyKeyEvent (41, Press); // level 2
        propertyKeyEvent (41, Release);
        EXPECT_EQ (c.value (9), c.third) << c.name;
        const int untouched = c.value (11);
        // Pad 35 is column 3, step 11, which has no notes, so the value must not move.
        propertyKeyEvent (35, Press); // step 11 has no notes
        EXPECT_EQ (c.value (11), untouched) << c.name;

        renderPropertyModePads();
        // Column 1 from top to bottom. Level 2 lights the three lower rows and leaves the top
        // dark.
        const int column1[] { modeFrame[PropertyMode][33].load(), modeFrame[PropertyMode][41].load(),
                              modeFrame[PropertyMode][49].load(), modeFrame[PropertyMode][57].load() };
        EXPECT_EQ (column1[0], Off) << c.name;
        for (int row = 1; row < 4; ++row)
            EXPECT_EQ (column1[row], c.barColour) << c.name << " row " << row;

        propertyStepEvent (9, Release);
        EXPECT_EQ (selectionAnchor, 255);
        renderPropertyModePads();
        // With no step held, the step pads show each step's level: step 9 sits at the third-row
        // level and step 10 at its default, which is dark.
        EXPECT_EQ (propertyLayer[9], c.thirdRowViewColour) << c.name;
        EXPECT_EQ (propertyLayer[10], Off) << c.name << ": a step at its default";
    }
    // Probability 25 and Ratchet 4 both show Red. No render call follows, so the step-pad colours
    // must already be current after chooseProperty.
    steps[0][3].Probability = 25;
    steps[0][4].Ratchet = 4;
    chooseProperty (63, 61);
    EXPECT_EQ (propertyLayer[3], Red);
    chooseProperty (63, 62);
    EXPECT_EQ (propertyLayer[4], Red);
}

TEST_F (PropertyEditTest, LettersWhileChoosingThenTheValue)
{
    chooseProperty (47, 46);
    // While the item pad is held, the top row shows the letter picture described below.
    propertyKeyEvent (62, Press);
    renderPropertyModePads();
    // R: ##. / #.# / ##. / #.# / #.#   T: ### / .#. / ...
    const int topRow[] { Amber, Amber, Off, Off, Amber, Amber, Amber, Off };
    for (int pad = 0; pad < 8; ++pad)
        EXPECT_EQ (modeFrame[PropertyMode][pad].load(), topRow[pad]) << pad;
    propertyKeyEvent (62, Release);
    root = 1;
    // A zero change moves nothing but still redraws the value picture for root 1.
    changeProperty (0);
    // C sharp: .## / #.. / ... and the sharp sign ... / .#. / ###
    EXPECT_EQ (propertyLayer[0], Off);
    EXPECT_EQ (propertyLayer[1], Amber);
    EXPECT_EQ (propertyLayer[8 + 5], Amber);
    EXPECT_EQ (propertyLayer[4], Off);
}
} // namespace
