/*
 * Drives the step time magnification pads 64 and up and checks both the fractions they write into
 * the steps and the colours they draw. A press sets the numerator to the pad number minus 63.
 * Repeated presses walk the denominator through a cycle that depends on the pad. The anchor's new
 * fraction is copied to every selected step that is not skipped. magnificationTopRow and
 * drawStepTimeOnKeys then render the fraction.
 */
#include "ControllerStateFixture.h"

#include "controller/ControllerProfiles.h"
#include "controller/LedFeedback.h"
#include "controller/StepTimeMagnification.h"

#include <vector>

namespace
{
class StepTimeMagnificationTest : public ControllerStateFixture {};

// Presses and releases the pad the given number of times and records the denominator of step 4 on
// track 0 after each release. The returned vector is therefore the cycle the pad walks, and
// callers must select step 4 first.
std::vector<int> denominatorsAfterPresses (std::uint8_t pad, int presses)
{
    std::vector<int> seen;
    for (int i = 0; i < presses; ++i)
    {
        magnificationPad (pad, Press);
        magnificationPad (pad, Release);
        seen.push_back (steps[0][4].StepTimeMagDen);
    }
    return seen;
}

TEST_F (StepTimeMagnificationTest, RepeatedPressesCycleTheDenominator)
{
    struct Case
    {
        std::uint8_t pad;
        std::vector<int> denominators;
    };
    // The first press of pad 64 already yields 2 because the step starts at 1/1. Every other pad
    // first writes its numerator with denominator 1, then cycles: pads 65 and 67 alternate 1 and
    // 3, and pad 70 stays at 1.
    const Case cases[] {
        { 64, { 2, 3, 4, 1, 2 } }, // numerator 1 starts at 1/1 already
        { 65, { 1, 3, 1, 3 } },
        { 66, { 1, 2, 4, 1 } },
        { 67, { 1, 3, 1 } },
        { 70, { 1, 1, 1 } },
    };
    for (const auto& c : cases)
    {
        SetUp();
        setNotes (0, 4, { 60 });
        select (4, 4);
        EXPECT_EQ (denominatorsAfterPresses (c.pad, static_cast<int> (c.denominators.size())), c.denominators)
            << "pad " << int (c.pad);
        EXPECT_EQ (steps[0][4].StepTimeMagNum, c.pad - 63);
    }
}

TEST_F (StepTimeMagnificationTest, CopiesToTheSelectionAndMixedStepsRestartAtOne)
{
    setNotes (0, 30, { 60 });
    steps[0][31].Skip = 1;
    select (30, 1); // wraps past the end of the one-block track
    steps[0][0].StepTimeMagDen = 2;

    magnificationPad (64, Press); // anchor is 1/1 but step 0 is 1/2: mixed
    EXPECT_EQ (steps[0][30].StepTimeMagDen, 1);
    EXPECT_EQ (steps[0][0].StepTimeMagDen, 1);
    EXPECT_EQ (steps[0][1].StepTimeMagDen, 1);
    // rangeFlag is 1 only while the pad is held.
    EXPECT_EQ (rangeFlag, 1);
    magnificationPad (64, Release);
    EXPECT_EQ (rangeFlag, 0);

    magnificationPad (67, Press);
    // The selection walks 30, 31, 0, 1, so steps 30, 0 and 1 take the numerator 4, and skipped
    // step 31 keeps 1.
    for (std::uint8_t step : { 30, 0, 1 })
        EXPECT_EQ (steps[0][step].StepTimeMagNum, 4) << int (step);
    EXPECT_EQ (steps[0][31].StepTimeMagNum, 1) << "SKIP steps are left alone";
}

// A skipped anchor changes neither selected step and leaves rangeFlag at 0.
TEST_F (StepTimeMagnificationTest, SkippedAnchorOnlyFlashes)
{
    steps[0][4].Skip = 1;
    select (4, 5);
    magnificationPad (66, Press);
    EXPECT_EQ (steps[0][4].StepTimeMagNum, 1);
    EXPECT_EQ (steps[0][5].StepTimeMagNum, 1);
    EXPECT_EQ (rangeFlag, 0);
}

TEST_F (StepTimeMagnificationTest, TopRowShowsNumeratorAndDenominator)
{
    struct Case
    {
        int code;
        int pads[8];
    };
    // In each code, the tens digit lights that many green pads from the left and the units digit
    // that many amber pads from the right. A units digit of 1 lights no amber, so 11 shows one
    // green pad and 81 shows eight.
    const Case cases[] {
        { 11, { Green, Off, Off, Off, Off, Off, Off, Off } },
        { 32, { Green, Green, Green, Off, Off, Off, Amber, Amber } },
        { 23, { Green, Green, Off, Off, Off, Amber, Amber, Amber } },
        { 14, { Green, Off, Off, Off, Amber, Amber, Amber, Amber } },
        { 81, { Green, Green, Green, Green, Green, Green, Green, Green } },
    };
    select (2, 3);
    for (const auto& c : cases)
    {
        setStepTimeMag (0, 2, static_cast<std::uint8_t> (c.code));
        setStepTimeMag (0, 3, static_cast<std::uint8_t> (c.code));
        int topRow[8] {};
        magnificationTopRow (topRow);
        EXPECT_EQ (magMixed, 0);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (topRow[i], c.pads[i]) << "code " << c.code << " pad " << 64 + i;
    }

    // Step 3 now differs from step 2, so magMixed is set and all eight pads are cleared,
    // overwriting the red prefill.
    setStepTimeMag (0, 3, 12);
    int topRow[8] { Red, Red, Red, Red, Red, Red, Red, Red };
    magnificationTopRow (topRow);
    EXPECT_EQ (magMixed, 1);
    for (int colour : topRow)
        EXPECT_EQ (colour, Off);
}

TEST_F (StepTimeMagnificationTest, RangeLengthMarksARemainingFraction)
{
    select (0, 2);
    steps[0][2].Skip = 1;
    rangeFlag = 2;
    // The fractions of steps 0 and 1 are summed, with step 2 skipped. Pad 62 is amber only when
    // the sum leaves a part of a step: 1/2 + 1/1 = 3/2 and 1/3 + 2/1 = 7/3 do, while 1/2 + 1/2,
    // 1/3 + 2/3 and 3/4 + 1/4 make whole steps.
    const struct
    {
        int first, second;
        int fractionPad;
    } cases[] { { 12, 11, Amber }, { 12, 12, Off }, { 13, 23, Off }, { 13, 21, Amber }, { 34, 14, Off } };
    for (const auto& c : cases)
    {
        // Reset each round so that an amber left by the previous case cannot pass the check.
        modeFrame[MainMode][62] = Off;
        setStepTimeMag (0, 0, static_cast<std::uint8_t> (c.first));
        setStepTimeMag (0, 1, static_cast<std::uint8_t> (c.second));
        EXPECT_TRUE (drawStepTimeOnKeys());
        EXPECT_EQ (modeFrame[MainMode][62], c.fractionPad) << c.first << " + " << c.second;
    }
    // With rangeFlag at 0, drawStepTimeOnKeys draws nothing and returns false.
    rangeFlag = 0;
    EXPECT_FALSE (drawStepTimeOnKeys());
}
} // namespace
