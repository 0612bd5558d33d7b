#include "ScriptFixture.h"

#include "controller/leds/LedFeedback.h"
#include "engine/Scales.h"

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

// Pieces of scripts that build deep, wide, long or self-holding data and hand
// it to what walks, compares, copies, indexes or drops it. @X stands for the
// data of one piece, @Y for that of another, @N for a size or an index. Data
// that holds itself is also kept in a global until the end of the run: the
// interpreter's reference counting never frees a cycle that the script drops
// (the end of the run takes apart what the globals hold).
const char* const dataBuilders[] {
    "var @X = []; for (var i = 0; i < @N; ++i) @X = [@X];",
    "var @X = null; for (var i = 0; i < @N; ++i) @X = { v: i, next: @X };",
    "var @X = []; for (var i = 0; i < @N; ++i) @X.push(i);",
    "var @X = {}; for (var i = 0; i < @N; ++i) @X[\"k\" + i] = i;",
    "var @X = \"x\"; for (var i = 0; i < 40 && @X.length < @N; ++i) @X = @X + @X;",
    "var @X = [1]; @X.push(@X); kept.push(@X);",
    "var @X = { a: 1 }; @X.self = @X; @X.list = [@X, @X]; kept.push(@X);",
    "var @X = []; @X[@N] = 1;",
};

const char* const sizes[] { "0", "1", "10", "1000", "100000", "300000", "1048576", "1048577", "100000000",
                            "1e300", "-1", "NaN", "2147483647", "4294967296" };

const char* const dataUses[] {
    "JSON.stringify(@X);", "@X == @Y;", "@X != @Y;", "@X === @Y;", "@X.clone();", "[@X].indexOf(@Y);", "[@X, @Y].contains(@Y);",
    "[@X].remove(@Y);", "velka.log(@X);", "@X = null;", "@Y = @X;", "@X[1e8] = @Y;", "@X[@N] = @Y;", "trace(@X);",
    "velka.staticIntArray(0, @X);", "velka.stepNotes(0, 0, @X);", "velka.midiOut(@X);", "eval(@X);",
};

juce::String dataScript (std::mt19937& random)
{
    juce::String text = "var kept = [];\n";
    const int pieces = std::uniform_int_distribution<int> (1, 3) (random);
    for (int p = 0; p < pieces; ++p)
        text << juce::String (pick (random, dataBuilders)).replace ("@X", "d" + juce::String (p))
                    .replace ("@N", pick (random, sizes)) << "\n";
    for (int u = 0; u < 3; ++u)
    {
        const auto x = "d" + juce::String (std::uniform_int_distribution<int> (0, pieces - 1) (random));
        const auto y = "d" + juce::String (std::uniform_int_distribution<int> (0, pieces - 1) (random));
        text << juce::String (pick (random, dataUses)).replace ("@X", x).replace ("@Y", y).replace ("@N", pick (random, sizes)) << "\n";
    }
    return text;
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

// Deep and wide structures, long strings and huge indexes: whatever the script
// builds and does with it, the run ends (at worst with an error in the log),
// the program stays valid and the next event runs.
TEST_F (ScriptFuzzTest, DeepWideAndHugeDataLeaveAWorkingProgram)
{
    createHost();
    std::mt19937 random (20261213);
    for (int run = 0; run < 40; ++run)
    {
        const auto text = dataScript (random);
        setScript (text);
        script->runScript();
        SCOPED_TRACE (text);
        ASSERT_NO_FATAL_FAILURE (expectValidProgramState());

        script->clearLog();
        setScript ("velka.log(\"next\");");
        script->runScript();
        ASSERT_EQ (script->getLogField().getText(), "next\n");
    }
}
