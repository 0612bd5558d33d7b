// The colour rules of the key pads, the indicator pads and the buttons
// around the grid, as they land in the frames.

#include "LedFixture.h"

#include "controller/properties/PropertyEdit.h"
#include "controller/input/Snapshots.h"

#include <functional>
#include <string>

namespace
{
// Names the two frame arrays a case can read: Base reads modeFrame and Alternative reads altFrame,
// each indexed by mode and then pad.
enum Frame { Base, Alternative };

// One expectation: the colour a pad must hold in one of the two frames once the case's set-up has
// been rendered.
struct PadColourExpected
{
    Frame frame;
    int pad;
    int colour;
};

// A named case whose setUp writes only the globals that differ from the reset state; pads not
// listed in expected are not checked.
struct RuleCase
{
    std::string name;
    std::function<void()> setUp;
    std::vector<PadColourExpected> expected;
};

class LedPadRules : public LedFixture
{
protected:
    // Runs each case on its own. resetLedState comes first so nothing an earlier case set leaks
    // into the next one. setUp then changes only what the case needs, and renderLeds must follow
    // it so the frames hold that state before they are read.
    void check (const std::vector<RuleCase>& cases)
    {
        for (const auto& c : cases)
        {
            resetLedState();
            c.setUp();
            renderLeds();
            // The mode is read after setUp, so a case that switches mode, such as the PropertyMode
            // and SnapshotMode cases, is checked in the frames of that mode.
            const int modeNow = mode;
            for (const auto& e : c.expected)
            {
                const int colour = e.frame == Base ? modeFrame[modeNow][e.pad].load() : altFrame[modeNow][e.pad].load();
                EXPECT_EQ (colour, e.colour) << c.name << ": pad " << e.pad << (e.frame == Base ? "" : " (alternative)");
            }
        }
    }

    // Writes the given notes into consecutive Note slots of one step in track 0, starting at slot
    // 0. Slots after the last given note keep what the reset left, and the list must not hold more
    // notes than Note has slots.
    static void stepNotes (std::uint8_t step, std::initializer_list<std::uint8_t> notes)
    {
        int slot = 0;
        for (const auto note : notes)
            steps[0][step].Note[slot++] = note;
    }
};

TEST_F (LedPadRules, KeyPadsAndIndicators)
{
    // The first case expects this note, held, to light pad 48 green and leave its neighbour 49
    // off.
    const std::uint8_t key7Note = keyNoteOf (7); // pad 48
    // These cases rank what the key pads show: a note of the current step lights amber even on a
    // held key, and notes 100, 40 and 61 of the current step light pads 39, 63 and 47 between
    // them.
    check ({
        { "held key", [=] { heldNote[key7Note] = 1; }, { { Base, 48, Green }, { Base, 49, Off } } },
        { "a note of the current step beats a held key",
          [=] { heldNote[key7Note] = 1; stepNotes (0, { key7Note }); }, { { Base, 48, Amber } } },
        { "current step above, below and between the keys",
          [] { stepNotes (0, { 100, 40, 61 }); },
          { { Base, 39, Amber }, { Base, 63, Amber }, { Base, 47, Amber } } },
        { "held note outside the scale", [] { heldNote[61] = 1; }, { { Base, 47, Green } } },
        { "audition sounding", [] { keySlot[auditionSlot] = 61; }, { { Base, 47, Green } } },
        { "temporary layout", [] { temporaryLayout = 1; }, { { Base, 47, Green } } },
        { "pads down", [] { padDown[39] = 1; padDown[47] = 1; }, { { Base, 39, Red }, { Base, 47, Red }, { Base, 63, Off } } },
        { "octave shifts and deselect light green over a note above",
          [] { stepNotes (0, { 100, 40 }); deselectFlag = 1; octaveDownActive = 1; },
          { { Base, 39, Green }, { Base, 63, Green } } },
        { "held muted step", [] { editState = StepsHeld; stepNotes (0, { 60 }); steps[0][0].MuteTie = muteTieMute; },
          { { Base, 55, Green } } },
        { "held tied step", [] { editState = StepsHeld; steps[0][0].MuteTie = muteTieTie; }, { { Base, 55, Amber } } },
        { "tied step not held", [] { steps[0][0].MuteTie = muteTieTie; }, { { Base, 55, Off } } },
        { "paste preview with the filter on shows the chosen filter",
          [] { stepNotes (0, { 100 }); previewAt = 4; armedClip = 0; pasteFilterOn = 1; pasteFilterIndex = 2; },
          { { Base, 39, Off }, { Base, 47, Off }, { Base, 55, Green }, { Base, 63, Off } } },
        { "magnification code on the keys (a denominator of 1 not drawn)",
          [] { selectionAnchor = selectionEnd = 0; rangeFlag = 1; steps[0][0].StepTimeMagNum = 2; heldNote[72] = 1; },
          { { Base, 32, Green }, { Base, 33, Green }, { Base, 34, Off }, { Base, 36, Off }, { Base, 40, Off }, { Base, 56, Green } } },
        { "length of a selected range with a fraction left",
          [] {
              // Steps 0 to 2 are selected with range flag 2, and only step 1 gets magnification
              // 3/2. The summed length then has a fraction left, and the expected pads show it on
              // the keys with pad 62 amber.
              selectionAnchor = 0;
              selectionEnd = 2;
              rangeFlag = 2;
              steps[0][1].StepTimeMagNum = 3;
              steps[0][1].StepTimeMagDen = 2;
          },
          { { Base, 32, Off }, { Base, 35, Green }, { Base, 37, Green }, { Base, 43, Off }, { Base, 44, Green },
            { Base, 53, Green }, { Base, 62, Amber } } },
    });
}

// Pads 72 to 79. Pad 72 is checked in both frames: while playing it is red in the base frame, but
// when every step of track 0 is skipped it is red only in the alternative frame.
TEST_F (LedPadRules, ControlAndFunctionPads)
{
    // Shift, pad 73, lights green instead of red while keys sound or step-note entry is armed. The
    // loop pad 74 turns from amber to green when the loop is shown.
    check ({
        { "stopped", [] {}, { { Base, 72, Off }, { Alternative, 72, Off }, { Base, 73, Off }, { Base, 74, Off }, { Base, 75, Off } } },
        { "playing", [] { playing = 1; }, { { Base, 72, Red }, { Alternative, 72, Off } } },
        { "playing with every step skipped", [] { playing = 1; allSkipped[0] = 1; },
          { { Base, 72, Off }, { Alternative, 72, Red } } },
        { "Shift held", [] { padDown[73] = 1; editState = ShiftHeld; }, { { Base, 73, Red } } },
        { "Shift down while keys sound", [] { padDown[73] = 1; editState = KeysHeld; heldNote[60] = 1; }, { { Base, 73, Green } } },
        { "step-note entry armed", [] { entryArmed = 1; editState = StepsHeld; }, { { Base, 73, Green } } },
        { "loop on", [] { trackProps[0].LoopOn = 1; }, { { Base, 74, Amber } } },
        { "loop shown", [] { trackProps[0].LoopOn = 1; loopDisplay = 1; }, { { Base, 74, Green } } },
        { "other mode", [] { mode = PropertyMode; }, { { Base, 75, Amber } } },
        { "lit function pad and fit up",
          [] { funcPadLit[1] = 1; fitUpFuncPad = 2; fitDownFuncPad = 3; fitToScaleDir = 2; },
          { { Base, 76, Off }, { Base, 77, Green }, { Base, 78, Amber }, { Base, 79, Off } } },
        { "fit down held", [] { fitDownFuncPad = 3; fitToScaleDir = -1; }, { { Base, 79, Amber } } },
        { "paste filter in Command mode", [] { mode = CommandMode; pasteFilterOn = 1; pasteFilterIndex = 3; funcPadLit[0] = 1; },
          { { Base, 76, Off }, { Base, 79, Green } } },
    });
}

// Covers the top row, pads 64 to 71, whose meaning follows topRowMode, and the step pads, whose
// ranges can wrap from pad 31 back to pad 0.
TEST_F (LedPadRules, TopRowAndStepPads)
{
    check ({
        { "current track and block", [] { actvTrk = 2; currentBlock[2] = 1; setBlocks (2, 2); },
          { { Base, 64, Off }, { Base, 66, Amber }, { Base, 68, Off }, { Base, 69, Amber } } },
        { "Shift: unmuted tracks", [] { topRowMode = 1; trackProps[1].Mute = 1; },
          { { Base, 64, Green }, { Base, 65, Off }, { Base, 66, Green }, { Base, 67, Green }, { Base, 68, Amber } } },
        { "magnification 3/2 of the held steps",
          [] {
              // Both selected steps get the same 3/2 so the top row can show it. The next case
              // gives step 1 a numerator different from step 0 and expects pads 64 and 71 off.
              topRowMode = 2;
              selectionAnchor = 0;
              selectionEnd = 1;
              for (std::uint8_t s = 0; s < 2; ++s)
              {
                  steps[0][s].StepTimeMagNum = 3;
                  steps[0][s].StepTimeMagDen = 2;
              }
          },
          { { Base, 64, Green }, { Base, 66, Green }, { Base, 67, Off }, { Base, 69, Off }, { Base, 70, Amber }, { Base, 71, Amber } } },
        { "mixed magnifications show nothing",
          [] { topRowMode = 2; selectionAnchor = 0; selectionEnd = 1; steps[0][1].StepTimeMagNum = 2; },
          { { Base, 64, Off }, { Base, 71, Off } } },
        { "loop range shown with Shift and Loop, wrapping",
          [] {
              // LoopEnd 1 is below LoopStart 30, so the range wraps: pads 30, 31, 0 and 1 light
              // green and pad 2 stays off.
              editState = ShiftHeld;
              loopDisplay = 1;
              trackProps[0].LoopOn = 1;
              trackProps[0].LoopStart = 30;
              trackProps[0].LoopEnd = 1;
          },
          { { Base, 30, Green }, { Base, 31, Green }, { Base, 0, Green }, { Base, 1, Green }, { Base, 2, Off } } },
        { "position shown with Shift only", [] { editState = ShiftHeld; nextStep[0] = 6; }, { { Base, 6, Red } } },
        { "position hidden while stopped", [] { nextStep[0] = 6; }, { { Base, 6, Off } } },
        { "held step shows its notes and blinks green",
          [] { editState = StepsHeld; targetStep = 4; selectionAnchor = 4; selectionEnd = 5; steps[0][4].Note[0] = 60; },
          { { Base, 4, Amber }, { Base, 5, Green } } },
        { "a held skipped step shows the selection",
          [] { editState = StepsHeld; targetStep = 4; selectionAnchor = selectionEnd = 4; steps[0][4].Skip = 1; },
          { { Base, 4, Green } } },
        { "wrapping selection", [] { selectionAnchor = 30; selectionEnd = 1; },
          { { Base, 29, Off }, { Base, 30, Green }, { Base, 0, Green }, { Base, 1, Green }, { Base, 2, Off } } },
    });
}

// Every keep flag and the function pad are written explicitly, so the expected colours of slots 0
// to 2 do not depend on the reset.
TEST_F (LedPadRules, SnapshotPads)
{
    check ({
        { "three slots, slot 1 selected and kept",
          [] {
              mode = SnapshotMode;
              snapshotCount = 3;
              snapshotSelected = 1;
              snapshotKeep[0] = 0;
              snapshotKeep[1] = 1;
              snapshotKeep[2] = 0;
              snapshotFuncPad = 0;
          },
          { { Base, 40, Off }, { Base, 41, Red }, { Base, 48, Off }, { Alternative, 48, Amber }, { Base, 49, Amber },
            { Base, 50, Off }, { Base, 33, Red }, { Base, 39, Red }, { Base, 47, Off }, { Base, 76, Green } } },
        { "slot 0 kept", [] { mode = SnapshotMode; snapshotCount = 1; snapshotSelected = 0; snapshotKeep[0] = 1; },
          { { Base, 40, Red }, { Base, 48, Amber }, { Alternative, 48, Off } } },
    });
}
} // namespace
