/*
 * Tests how one step's note is split into ratchet strikes, how the gate shortens each strike, how
 * swing reshapes the parts, and how a step's probability decides whether a pass plays it.
 * prepareStep writes step 0 of Tr1. strikesInPasses builds a one-tick loop on top of that step and
 * counts the note-ons. ticksOf splits the recorded notes of track 0 into note-on and note-off
 * ticks. Each looped case calls SetUp first so the previous case's settings do not carry over. The
 * probability runs seed the step chance, so the passes come out the same on every run.
 */
#include "PlaybackFixture.h"

namespace
{
using Note = PlaybackFixture::Note;

class RatchetAndProbabilityTest : public PlaybackFixture
{
protected:
    // Step 0 of Tr1 holds note 60 with the ratchet and gate given; the
    // following step is empty, so its boundary ends whatever still sounds.
    void prepareStep (int stepTime, int magnificationDen, int ratchet, int gate)
    {
        trackProps[0].StepTime = static_cast<std::uint8_t> (stepTime);
        auto& step = steps[0][0];
        step.Note[0] = 60;
        step.StepTimeMagDen = static_cast<std::uint8_t> (magnificationDen);
        step.Ratchet = static_cast<std::uint8_t> (ratchet);
        step.GateTime = static_cast<std::uint8_t> (gate);
    }

    std::vector<int> ticksOf (bool noteOn) const
    {
        std::vector<int> out;
        for (const auto& n : notes (0))
            if ((n.velocity > 0) == noteOn)
                out.push_back (n.tick);
        return out;
    }

    // Passes of a one-step loop of one tick with the probability given.
    int strikesInPasses (int probability, int passes)
    {
        prepareStep (5, 4, 1, 0); // "1/32" at a quarter: 1 tick
        steps[0][0].Probability = static_cast<std::uint8_t> (probability);
        // A loop of step 0 alone, on a one-tick step, makes every tick a new pass, so `passes`
        // ticks give that many chances to strike.
        setLoop (0, 0, 0);
        togglePlay();
        run (passes);
        // With ratchet 1 there is one strike per played pass, so the note-on count is the number
        // of passes that played.
        return static_cast<int> (noteOnTicks (0).size());
    }
};

// Step lengths by step time and magnification denominator at 48 ticks per quarter.
struct LengthSetting { int length; int stepTime; int den; };
// Each length comes from a step time and a denominator. "1/32" is 6 ticks, so denominator 2 gives
// 3 ticks and denominator 4 gives 1.
constexpr LengthSetting lengthSettings[] { { 1, 5, 4 }, { 3, 5, 2 }, { 12, 4, 1 }, { 24, 3, 1 } };

TEST_F (RatchetAndProbabilityTest, RatchetStrikesAtTheStartOfEachEqualPartWithTheGateAppliedToEachPart)
{
    struct Case
    {
        int ratchet;
        int length;
        int gate;
        std::vector<int> on;
        std::vector<int> off;
    };
    // A step shorter than the ratchet strikes once per tick; a gate that
    // rounds to no time still lasts one tick.
    const Case cases[] {
        { 1, 1, 0, { 0 }, { 1 } },          { 1, 1, 3, { 0 }, { 1 } },
        { 2, 1, 0, { 0 }, { 1 } },          { 2, 1, 3, { 0 }, { 1 } },
        { 3, 1, 0, { 0 }, { 1 } },          { 3, 1, 3, { 0 }, { 1 } },
        { 4, 1, 0, { 0 }, { 1 } },          { 4, 1, 3, { 0 }, { 1 } },
        { 1, 3, 0, { 0 }, { 1 } },          { 1, 3, 3, { 0 }, { 3 } },
        { 2, 3, 0, { 0, 1 }, { 1, 2 } },    { 2, 3, 3, { 0, 1 }, { 1, 3 } },
        { 3, 3, 0, { 0, 1, 2 }, { 1, 2, 3 } }, { 3, 3, 3, { 0, 1, 2 }, { 1, 2, 3 } },
        { 4, 3, 0, { 0, 1, 2 }, { 1, 2, 3 } }, { 4, 3, 3, { 0, 1, 2 }, { 1, 2, 3 } },
        { 1, 12, 0, { 0 }, { 3 } },         { 1, 12, 3, { 0 }, { 12 } },
        { 2, 12, 0, { 0, 6 }, { 1, 7 } },   { 2, 12, 3, { 0, 6 }, { 6, 12 } },
        { 3, 12, 0, { 0, 4, 8 }, { 1, 5, 9 } }, { 3, 12, 3, { 0, 4, 8 }, { 4, 8, 12 } },
        { 4, 12, 0, { 0, 3, 6, 9 }, { 1, 4, 7, 10 } }, { 4, 12, 3, { 0, 3, 6, 9 }, { 3, 6, 9, 12 } },
        { 1, 24, 0, { 0 }, { 6 } },         { 1, 24, 3, { 0 }, { 24 } },
        { 2, 24, 0, { 0, 12 }, { 3, 15 } }, { 2, 24, 3, { 0, 12 }, { 12, 24 } },
        { 3, 24, 0, { 0, 8, 16 }, { 2, 10, 18 } }, { 3, 24, 3, { 0, 8, 16 }, { 8, 16, 24 } },
        { 4, 24, 0, { 0, 6, 12, 18 }, { 1, 7, 13, 19 } }, { 4, 24, 3, { 0, 6, 12, 18 }, { 6, 12, 18, 24 } },
    };
    // For example, ratchet 3 over 12 ticks gives parts of 4 and strikes at 0, 4 and 8. A full gate
    // ends each strike at the next part (4, 8, 12). Gate 0 is expected to end each strike after a
    // quarter of its part, rounded down, which here is 1 tick.
    for (const auto& c : cases)
    {
        SetUp();
        // Every case's length is one of the four in lengthSettings, so the search always finds a
        // setting.
        const auto& setting = *std::find_if (std::begin (lengthSettings), std::end (lengthSettings),
                                             [&c] (const LengthSetting& l) { return l.length == c.length; });
        prepareStep (setting.stepTime, setting.den, c.ratchet, c.gate);
        // The derived length is checked first, so a wrong table entry fails here rather than
        // showing up as odd strike ticks.
        ASSERT_EQ (getStepLength (0, 0, false), c.length);
        togglePlay();
        // The run goes one tick past the step so that the boundary at tick `length` is recorded;
        // the empty next step ends any held note there.
        run (c.length + 1);
        const std::string name = "ratchet " + std::to_string (c.ratchet) + ", length " + std::to_string (c.length)
                                 + ", gate " + std::to_string (c.gate);
        EXPECT_EQ (ticksOf (true), c.on) << name;
        EXPECT_EQ (ticksOf (false), c.off) << name;
    }
}

TEST_F (RatchetAndProbabilityTest, RatchetPartsFollowSwingAndTheLastStrikeHoldsIntoATie)
{
    struct Case
    {
        const char* name;
        int swing;
        int gate;
        bool tieAfter;
        std::vector<Note> expected;
    };
    // "1/16" steps: swing 12 makes step 0 15 ticks long (3 strikes of 5) and
    // step 1 9 ticks (2 strikes of 4 and 5).
    const Case cases[] {
        { "swing, full gate", 12, 3, false,
          { { 0, 0, 60, 95 }, { 5, 0, 60, 0 }, { 5, 0, 60, 95 }, { 10, 0, 60, 0 }, { 10, 0, 60, 95 },
            { 15, 0, 60, 0 }, { 15, 0, 61, 95 }, { 19, 0, 61, 0 }, { 19, 0, 61, 95 }, { 24, 0, 61, 0 } } },
        { "swing, half gate", 12, 1, false,
          { { 0, 0, 60, 95 }, { 2, 0, 60, 0 }, { 5, 0, 60, 95 }, { 7, 0, 60, 0 }, { 10, 0, 60, 95 },
            { 12, 0, 60, 0 }, { 15, 0, 61, 95 }, { 17, 0, 61, 0 }, { 19, 0, 61, 95 }, { 21, 0, 61, 0 } } },
        { "negative swing, full gate", -12, 3, false,
          { { 0, 0, 60, 95 }, { 3, 0, 60, 0 }, { 3, 0, 60, 95 }, { 6, 0, 60, 0 }, { 6, 0, 60, 95 },
            { 9, 0, 60, 0 }, { 9, 0, 61, 95 }, { 16, 0, 61, 0 }, { 16, 0, 61, 95 }, { 24, 0, 61, 0 } } },
        { "tie after the ratchet", 0, 3, true,
          { { 0, 0, 60, 95 }, { 4, 0, 60, 0 }, { 4, 0, 60, 95 }, { 8, 0, 60, 0 }, { 8, 0, 60, 95 }, { 24, 0, 60, 0 } } },
    };
    for (const auto& c : cases)
    {
        SetUp();
        trackProps[0].StepTime = 4;
        // Swing moves the boundary between steps 0 and 1. +12 makes step 0 15 ticks and step 1 9
        // ticks. -12 does the opposite: step 0 is 9 ticks (three strikes of 3), and step 1 is 15
        // ticks, split into 7 and 8.
        trackProps[0].SwingValue = static_cast<std::int16_t> (c.swing);
        steps[0][0].Note[0] = 60;
        steps[0][0].Ratchet = 3;
        steps[0][0].GateTime = static_cast<std::uint8_t> (c.gate);
        if (c.tieAfter)
        {
            // With step 1 tied, the last strike of step 0 is held through step 1 and ends at tick
            // 24.
            steps[0][1].MuteTie = muteTieTie;
        }
        else
        {
            steps[0][1].Note[0] = 61;
            steps[0][1].Ratchet = 2;
            steps[0][1].GateTime = static_cast<std::uint8_t> (c.gate);
        }
        togglePlay();
        // 25 ticks reach the boundary at tick 24, which ends step 1's last note.
        run (25);
        EXPECT_EQ (notes (0), c.expected) << c.name;
    }
}

TEST_F (RatchetAndProbabilityTest, ProbabilityPlaysItsShareOfPasses)
{
    constexpr int passes = 10000;
    for (const int probability : { 25, 50, 75, 100 })
    {
        SetUp();
        // Each probability gets its own fixed seed, so the counts are the same on every run.
        seedStepChance (static_cast<std::uint32_t> (probability) * 7919u);
        const int struck = strikesInPasses (probability, passes);
        // The tolerance is 2% of the passes: at 25%, the count must be 2500 plus or minus 200.
        EXPECT_NEAR (struck, passes * probability / 100, passes / 50) << probability << "%";
    }
}

TEST_F (RatchetAndProbabilityTest, TheSameSeedPlaysTheSamePassesAndAnotherSeedOthers)
{
    auto runWithSeed = [this] (std::uint32_t seed)
    {
        // SetUp resets the sequence between runs, so only the seed differs.
        SetUp();
        seedStepChance (seed);
        strikesInPasses (50, 400);
        return noteOnTicks (0);
    };
    const auto first = runWithSeed (42);
    EXPECT_EQ (runWithSeed (42), first);
    // A different seed is expected to change which of the 400 passes strike.
    EXPECT_NE (runWithSeed (43), first);
}

// Steps 0 (always), 1 (half the passes, three strikes), 2 (a tie) and 3
// (empty) of "1/4" in a loop: a pass whose step 1 does not play sounds as a
// MUTE step, so step 0's note ends at step 1 and the tie holds nothing.
TEST_F (RatchetAndProbabilityTest, AStepThatDoesNotPlayEndsTheNotesBeforeItAndTheTieAfterIt)
{
    // "1/4" steps are 48 ticks, so one pass of the four-step loop is 192 ticks.
    constexpr int stepLength = 48;
    constexpr int passes = 50;
    trackProps[0].StepTime = 2;
    steps[0][0].Note[0] = 60;
    steps[0][1].Note[0] = 61;
    steps[0][1].Probability = 50;
    steps[0][1].Ratchet = 3;
    steps[0][2].MuteTie = muteTieTie;
    setLoop (0, 0, 3);
    seedStepChance (7);
    togglePlay();
    run (passes * 4 * stepLength);

    int passesPlayed = 0;
    const auto played = notes (0);
    for (std::size_t i = 0; i < played.size(); ++i)
    {
        const Note& n = played[i];
        const int pass = n.tick / (4 * stepLength);
        const int inPass = n.tick % (4 * stepLength);
        if (n.note == 60)
        {
            // Step 0 always plays. Its note starts each pass and ends at step 1's boundary,
            // whether or not step 1 plays.
            EXPECT_EQ (inPass, n.velocity > 0 ? 0 : stepLength) << "tick " << n.tick;
            continue;
        }
        // Note-offs of 61 are checked as part of the six-note strike run below.
        if (n.velocity == 0)
            continue;
        // Strikes at 0, 16 and 32 ticks into step 1; the last ends with the tie.
        const std::vector<Note> strikes {
            { pass * 192 + 48, 0, 61, 95 }, { pass * 192 + 64, 0, 61, 0 }, { pass * 192 + 64, 0, 61, 95 },
            { pass * 192 + 80, 0, 61, 0 }, { pass * 192 + 80, 0, 61, 95 }, { pass * 192 + 144, 0, 61, 0 },
        };
        // The whole six-note run must fit within the recorded notes before it is compared.
        ASSERT_LE (i + strikes.size(), played.size());
        EXPECT_EQ (std::vector<Note> (played.begin() + static_cast<long> (i), played.begin() + static_cast<long> (i + strikes.size())), strikes);
        // Skips the notes just compared; the loop's ++i moves past the last one.
        i += strikes.size() - 1;
        ++passesPlayed;
    }
    // These are loose bounds around half of the 50 passes. The seed is fixed, so the count is
    // stable, but the test only asserts a clear share either way.
    EXPECT_GT (passesPlayed, 10);
    EXPECT_LT (passesPlayed, passes - 10);
}
} // namespace
