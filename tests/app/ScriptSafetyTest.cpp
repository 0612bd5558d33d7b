/*
 * Tests that runaway or hostile scripts end only their own run. Each case runs under E_TESTRUN and
 * must stop with a timeout, memory or nesting message, or silently where none is expected. An
 * E_STARTUP event must then run the else branch and log "next", showing the host still works. The
 * first test also checks that the log stays within maxLogLength and the tempo setting is
 * unchanged.
 */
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
    // The endless-log case doubles "ab " twelve times, to 3 * 4096 = 12288 characters per call, so
    // the log cap is reached quickly.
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
        // The runaway code runs only for E_TESTRUN, and every other event runs the else branch.
        // This keeps the failing run separate from the check that a later event still works.
        setScript (juce::String ("if (velka.eventType == E_TESTRUN) {\n") + c.script + "\n} else velka.log(\"next\");");
        raiseAndWait (E_TESTRUN, 0);
        // Whichever limit is reached first ends the run, so either message passes.
        EXPECT_TRUE (logText().contains ("Execution timed-out") || logText().contains ("Out of memory")) << logText().getLastCharacters (200);
        EXPECT_LE (script->getLogField().getTotalNumChars(), JavaScript::maxLogLength);
        // One case keeps calling into the program, so the tempo setting must still hold the
        // fixture's default.
        EXPECT_EQ (bpm.load(), defaultBpm);

        raiseAndWait (E_STARTUP, 0);
        EXPECT_TRUE (logText().endsWith ("next\n"));
    }
}

// Data that the interpreter's own code would walk, free or grow without end:
// each run ends with an error in the log (or, for data it only builds and
// drops, without one), the program goes on, and the next event runs. Freed
// or walked recursively, the deep ones ended the program.
TEST_F (ScriptSafetyTest, DeepHugeAndSelfHoldingDataEndTheRunNotTheProgram)
{
    struct Case { const char* name; const char* script; const char* logged; };
    // Lists that are only built and dropped must finish with an empty log. The other cases must
    // log the named limit.
    const Case cases[] {
        { "linked list of 300000 nodes", "var head = null; for (var i = 0; i < 300000; ++i) head = { v: i, next: head };", "" },
        { "array nested 300000 deep", "var a = []; for (var i = 0; i < 300000; ++i) a = [a];", "" },
        { "JSON.stringify of a deep array", "var a = []; for (var i = 0; i < 300000; ++i) a = [a]; JSON.stringify(a);",
          "JSON.stringify: the value is nested too deeply" },
        { "JSON.stringify of an object holding itself", "var o = { a: 1 }; o.self = o; JSON.stringify(o);",
          "JSON.stringify: the value is nested too deeply" },
        { "clone of an array holding itself", "var a = [1]; a.push(a); a.clone();", "clone: the value is nested too deeply" },
        { "arrays holding themselves compared", "var a = []; a.push(a); var b = []; b.push(b); var same = a == b;",
          "Arrays nested too deeply" },
        { "indexOf in arrays holding themselves", "var a = []; a.push(a); var b = []; b.push(b); [a].indexOf(b);",
          "Arrays nested too deeply" },
        { "huge sparse array", "var a = []; a[1e8] = 1;", "is too far past the end of the array (0 elements)" },
        { "memory beyond the budget", "var s = \"x\"; var kept = []; while (true) { s = s + s; kept.push(s); }",
          "Out of memory: the script holds more than 256 MB" },
        { "code nested too deeply", "var s = \"\"; for (var i = 0; i < 100000; ++i) s = s + \"(\"; eval(s + \"1\");",
          "Code nested too deeply" },
    };

    createHost();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        script->clearLog();
        setScript (juce::String ("if (velka.eventType == E_TESTRUN) {\n") + c.script + "\n} else velka.log(\"next\");");
        raiseAndWait (E_TESTRUN, 0);
        // An empty expected message means the log must be entirely empty, not merely free of that
        // message.
        if (*c.logged == 0)
            EXPECT_EQ (logText(), "");
        else
            EXPECT_TRUE (logText().contains (c.logged)) << logText().getLastCharacters (200);

        raiseAndWait (E_STARTUP, 0);
        EXPECT_TRUE (logText().endsWith ("next\n"));
    }
}

TEST_F (ScriptSafetyTest, HugeLogTextKeepsItsEnd)
{
    createHost();
    // 22 doublings make 2^22 = 4194304 characters, far past the cap. The log keeps exactly
    // maxLogLength characters, cut from the front, so the newest text and "end" remain.
    setScript ("var s = \"x\"; for (var i = 0; i < 22; ++i) s = s + s; velka.log(); velka.log(s); velka.log(\"end\");");
    script->runScript();
    EXPECT_EQ (script->getLogField().getTotalNumChars(), JavaScript::maxLogLength);
    EXPECT_TRUE (logText().endsWith ("xx\nend\n"));
}
} // namespace
