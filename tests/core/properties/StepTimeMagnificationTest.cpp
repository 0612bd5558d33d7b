/*
 * Tests the step time magnification pads 64 to 70 on selected steps. Each pad sets the numerator
 * to its number minus 63, and repeated presses cycle the denominator through a per-numerator
 * sequence. The value goes to every non-SKIP step of the selection, and a mixed selection restarts
 * at 1. rangeFlag is set while the pad is held and cleared on release.
 */
#include "ControllerStateFixture.h"

#include "controller/profiles/ControllerProfiles.h"
#include "controller/leds/LedFeedback.h"

#include <vector>

namespace
{
class StepTimeMagnificationTest : public ControllerStateFixture {};

// Sends press and release the given number of times and records step 4's denominator after each
// press pair.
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
    // After SetUp, step 4 starts at 1/1. Pad 64 therefore moves on to 2 at once, while the other
    // pads first land on 1.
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
    // From step 30 to step 1 wraps the one-block track, covering steps 30, 31, 0 and 1.
    select (30, 1); // wraps past the end of the one-block track
    steps[0][0].StepTimeMagDen = 2;

    // The anchor at 1/1 and step 0 at 1/2 differ, so the first press puts every affected step at 1
    // instead of advancing.
    magnificationPad (64, Press); // anchor is 1/1 but step 0 is 1/2: mixed
    EXPECT_EQ (steps[0][30].StepTimeMagDen, 1);
    EXPECT_EQ (steps[0][0].StepTimeMagDen, 1);
    EXPECT_EQ (steps[0][1].StepTimeMagDen, 1);
    EXPECT_EQ (rangeFlag, 1);
    magnificationPad (64, Release);
    EXPECT_EQ (rangeFlag, 0);

    magnificationPad (67, Press);
    for (std::uint8_t step : { 30, 0, 1 })
        EXPECT_EQ (steps[0][step].StepTimeMagNum, 4) << int (step);
    EXPECT_EQ (steps[0][31].StepTimeMagNum, 1) << "SKIP steps are left alone";
}

// With a SKIP anchor the press changes no step and leaves rangeFlag at 0.
TEST_F (StepTimeMagnificationTest, SkippedAnchorOnlyFlashes)
{
    steps[0][4].Skip = 1;
    select (4, 5);
    magnificationPad (66, Press);
    EXPECT_EQ (steps[0][4].StepTimeMagNum, 1);
    EXPECT_EQ (steps[0][5].StepTimeMagNum, 1);
    EXPECT_EQ (rangeFlag, 0);
}

} // namespace
