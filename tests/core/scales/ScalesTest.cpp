#include "engine/Scales.h"

#include <gtest/gtest.h>

namespace
{
class ScalesTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        fitToScaleDir = 0;
        scale = 1;
        root = 0;
    }
};

TEST_F (ScalesTest, FitToScaleMovesOutOfScaleNotesInTheDirectionSet)
{
    struct Case
    {
        int direction, scaleType, rootNote, note, expected;
    };
    const Case cases[] {
        { 2, 1, 0, 61, 62 },    // C major, up
        { -2, 1, 0, 61, 60 },   // down
        { 3, 1, 0, 61, 62 },    // a held fit pad counts as its direction
        { 2, 1, 0, 62, 62 },    // in the scale already
        { 0, 1, 0, 61, 61 },    // fitting off
        { 2, 1, 0, 255, 255 },  // no note
        { 2, 1, 1, 127, 255 },  // C# major: 127 is out and nothing lies above
        { -2, 1, 2, 0, 255 },   // D major: C is out and nothing lies below
        { 2, 4, 2, 63, 64 },    // D major pentatonic: D# -> E
        { -2, 5, 9, 68, 67 },   // A minor pentatonic: G# -> G
    };
    for (const auto& c : cases)
    {
        fitToScaleDir = static_cast<std::int8_t> (c.direction);
        scale = c.scaleType;
        root = static_cast<std::uint8_t> (c.rootNote);
        EXPECT_EQ (fitToScale (static_cast<std::uint8_t> (c.note)), c.expected)
            << "dir " << c.direction << " scale " << c.scaleType << " root " << c.rootNote << " note " << c.note;
    }
}

TEST_F (ScalesTest, MembershipReadsPresetsUserScalesAndTheBuffer)
{
    const std::uint16_t savedTones = userScaleTones[2];
    userScaleTones[2] = 0b000010010001; // 0 4 7
    scaleBuffer[5] = 1;

    EXPECT_TRUE (inScale (1, 11));   // major seventh
    EXPECT_FALSE (inScale (1, 10));
    EXPECT_TRUE (inScale (13, 9));   // half-whole diminished
    EXPECT_FALSE (inScale (13, 8));
    EXPECT_TRUE (inScale (17, 7));   // user scale 3
    EXPECT_FALSE (inScale (17, 5));
    EXPECT_TRUE (inScale (userScaleBufferType, 5));
    EXPECT_FALSE (inScale (userScaleBufferType, 6));
    EXPECT_FALSE (inScale (26, 0));  // no such scale type
    EXPECT_FALSE (inScale (0, 12));  // no such pitch class

    userScaleTones[2] = savedTones;
    scaleBuffer[5] = 0;
}

TEST_F (ScalesTest, NoteListHoldsTheScaleNotesAscendingAndEnds)
{
    scale = 4; // major pentatonic over D: D E F# A B
    root = 2;
    buildScaleNoteList();
    const std::uint8_t lowest[] { 2, 4, 6, 9, 11, 14 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (scaleNoteList[i], lowest[i]) << i;
    EXPECT_EQ (scaleNoteList[52], 126);
    EXPECT_EQ (scaleNoteList[53], 255);

    scale = 0; // chromatic: all 128 notes, and still the end mark
    buildScaleNoteList();
    EXPECT_EQ (scaleNoteList[0], 0);
    EXPECT_EQ (scaleNoteList[127], 127);
    EXPECT_EQ (scaleNoteList[128], 255);
}

TEST_F (ScalesTest, UserScaleCountDecidesWhichUserScalesAreOffered)
{
    const int savedAvailable = availableScales;
    const auto savedCount = userScaleCount;
    availableScales = 0x7FFF | (1 << 24);
    userScaleCount = 2;
    applyUserScaleCount();
    EXPECT_EQ (availableScales, 0x7FFF | (1 << 15) | (1 << 16));
    availableScales = savedAvailable;
    userScaleCount = savedCount;
}
} // namespace
