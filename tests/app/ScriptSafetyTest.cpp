#include "ScriptFixture.h"

#include "engine/ScriptEvents.h"

namespace
{
using ScriptSafetyTest = ScriptFixture;

// Scripts that run away: each is stopped or refused, changes nothing it was
// not allowed to, and the next event runs normally.
TEST_F (ScriptSafetyTest, RunawayScriptsLeaveTheProgramWorking)
{
    struct Case { const char* name; const char* script; };
    const Case cases[] {
        { "deep recursion", "function f(n) { return f(n + 1) + 1; } f(0);" },
        { "endless loop calling the program", "while (true) { velka.generalProp(\"BPM\"); velka.stepNotes(0, 0); }" },
        { "growing string", "var s = \"x\"; while (true) s = s + s;" },
        { "growing array", "var a = []; while (true) a.push(a.length);" },
        { "endless log", "var s = \"ab \"; for (var i = 0; i < 12; ++i) s = s + s; while (true) velka.log(s, \"x\");" },
    };

    createHost();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        script->clearLog();
        setScript (juce::String ("if (velka.eventType == E_TESTRUN) {\n") + c.script + "\n} else velka.log(\"next\");");
        raiseAndWait (E_TESTRUN, 0);
        EXPECT_TRUE (logText().contains ("Execution timed-out") || logText().contains ("Out of memory")) << logText().getLastCharacters (200);
        EXPECT_LE (script->getLogField().getTotalNumChars(), JavaScript::maxLogLength);
        EXPECT_EQ (bpm.load(), defaultBpm);

        raiseAndWait (E_STARTUP, 0);
        EXPECT_TRUE (logText().endsWith ("next\n"));
    }
}

TEST_F (ScriptSafetyTest, HugeLogTextKeepsItsEnd)
{
    createHost();
    setScript ("var s = \"x\"; for (var i = 0; i < 22; ++i) s = s + s; velka.log(); velka.log(s); velka.log(\"end\");");
    script->runScript();
    EXPECT_EQ (script->getLogField().getTotalNumChars(), JavaScript::maxLogLength);
    EXPECT_TRUE (logText().endsWith ("xx\nend\n"));
}
} // namespace
