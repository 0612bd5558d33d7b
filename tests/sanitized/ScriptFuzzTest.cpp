#include "ScriptFixture.h"

#include "controller/leds/LedFeedback.h"
#include "controller/scales/Scales.h"

#include <algorithm>
#include <random>

namespace
{
// Junk arguments: every type the interpreter has, non-finite and huge
// numbers, negative indices, numeric and non-numeric text, nested arrays,
// and the values the methods accept at the edges of their ranges.
const char* const junkValues[] {
    "undefined", "null", "NaN", "Infinity", "-Infinity", "1e300", "-1e300", "2147483648", "4294967297",
    "-2147483649", "\"99999999999\"", "[]", "[[1, 2], [3]]", "[-1, NaN, 300, \"7\"]", "{}", "{ a: 1 }",
    "function () { return 1; }", "true", "false", "\"\"", "\"  -3x\"", "-0.5", "0.9999", "127.9",
    "-1", "0", "1", "2", "3", "4", "5", "11", "12", "23", "27", "28", "31", "32", "81", "100", "127",
    "128", "255", "256", "399", "400", "1023", "1024", "2048", "8192", "16384", "65535", "65536",
    "1048577", "1048584", "[144, 60, 100]", "[240, 1, 2, 247]",
};

// Names the methods look up, so that junk reaches their deeper paths.
const char* const junkNames[] {
    "\"BPM\"", "\"Scale\"", "\"Root\"", "\"StepOffset\"", "\"StepTime\"", "\"Tripret\"", "\"Blocks\"",
    "\"Channel\"", "\"Volume\"", "\"ProgramChange\"", "\"SwingValue\"", "\"StepStatus\"", "\"Velocity\"",
    "\"SwingResOn\"", "\"SwingResLengthen\"", "\"GateTime\"", "\"StepTimeMag\"", "\"msCounter\"",
    "\"toHex\"", "\"PCKeyName\"", "\"yyyy\"", "\"fff\"", "\"isScaleNote\"", "\"ScaleName\"",
    "\"StepTimeMagVal\"", "\"Version\"", "\"Ctrl\"", "\"Play\"",
};

const char* const methodNames[] {
    "save", "log", "staticInts", "staticIntArray", "setTimer", "getMsgArray", "getInfo", "generalProp",
    "trackProp", "stepProp", "stepNotes", "replaceStepNote", "playKeyboard", "playback", "playPos",
    "trkBlk", "midiOut",
};

template <typename T, size_t n>
const T& pick (std::mt19937& random, const T (&items)[n])
{
    return items[std::uniform_int_distribution<size_t> (0, n - 1) (random)];
}

juce::String junkCall (std::mt19937& random)
{
    juce::String args;
    const int count = std::uniform_int_distribution<int> (0, 6) (random);
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            args << ", ";
        const bool name = std::uniform_int_distribution<int> (0, 3) (random) == 0;
        args << (name ? pick (random, junkNames) : pick (random, junkValues));
    }

    const juce::String method = pick (random, methodNames);
    // Now and then through a plain function value instead of the object.
    if (std::uniform_int_distribution<int> (0, 9) (random) == 0)
        return "{ var f = velka." + method + "; f(" + args + "); }\n";
    return "velka." + method + "(" + args + ");\n";
}

void expectValidProgramState()
{
    for (int t = 0; t < numTracks; ++t)
    {
        const auto& prop = trackProps[t];
        ASSERT_GE (prop.Blocks, 1);
        ASSERT_LE (prop.Blocks, maxBlocks);
        ASSERT_LT (currentBlock[t].load(), prop.Blocks);
        ASSERT_LT (trackChannel[t], numChannels);
        ASSERT_LE (prop.StepTime, 5);
        ASSERT_LE (prop.Tripret, 1);
        ASSERT_LE (std::abs (prop.SwingValue), timeBase.load());
        for (int s = 0; s < numSteps; ++s)
        {
            const auto& rec = steps[t][s];
            ASSERT_TRUE (std::is_sorted (std::begin (rec.Note), std::end (rec.Note))) << t << "/" << s;
            for (const auto n : rec.Note)
                ASSERT_TRUE (n <= 127 || n == none);
            ASSERT_LE (rec.GateTime, 3);
            ASSERT_LE (rec.SwingResOn, 1);
            ASSERT_LE (rec.SwingResLengthen, 1);
            ASSERT_LE (rec.MuteTie, 2);
            ASSERT_LE (rec.Skip, 1);
            const int mag = 10 * rec.StepTimeMagNum + rec.StepTimeMagDen;
            ASSERT_NE (std::find (magnificationCodes.begin(), magnificationCodes.end(), mag), magnificationCodes.end()) << mag;
        }
    }
    ASSERT_LT (actvTrk.load(), numTracks);
    ASSERT_GE (bpm.load(), 1);
    ASSERT_LT (bpm.load(), bpmMax.load());
    ASSERT_GE (stepOffset.load(), minStepOffset);
    ASSERT_LE (stepOffset.load(), maxStepOffset);
    ASSERT_GE (scale.load(), 0);
    ASSERT_LT (scale.load(), numScaleTypes);
    ASSERT_LT (root.load(), pitchClasses);
    ASSERT_GE (mode, MainMode);
    ASSERT_LE (mode, SnapshotMode);
}

using ScriptFuzzTest = ScriptFixture;

TEST_F (ScriptFuzzTest, JunkArgumentsToEveryMethodLeaveAValidProgram)
{
    createHost();
    std::mt19937 random (20261212);
    for (int run = 0; run < 300; ++run)
    {
        controllerType = run % 2 == 0 ? LaunchpadMk2 : ScriptControlled;
        testHost.instrumentOpen = run % 3 == 0;

        juce::String text;
        for (int i = 0; i < 40; ++i)
            text << junkCall (random);
        setScript (text);
        script->runScript();

        SCOPED_TRACE (text);
        // The methods refuse junk without raising errors, so every run ends normally.
        ASSERT_FALSE (script->getLogField().getText().contains (", column ")) << script->getLogField().getText();
        ASSERT_NO_FATAL_FAILURE (expectValidProgramState());
        ASSERT_EQ (script->regEvents.load() & 3, 3);
        ASSERT_LE (script->getLogField().getTotalNumChars(), JavaScript::maxLogLength);
    }
}
} // namespace
