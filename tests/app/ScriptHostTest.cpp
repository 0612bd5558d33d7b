/*
 * Tests of the JavaScript host's event handling: the prelude of event constants, the sample
 * script, event registration, timers, timing and error lines, timeouts, collapsing of pending
 * events, events from another thread, and state kept between runs. Each test creates the host
 * through ScriptFixture and replaces the code with setScript. Runs are awaited through
 * executionCount while the message loop is pumped, because events run on the message thread.
 */
#include "ScriptFixture.h"

#include "engine/ScriptEvents.h"
#include "script/ScriptPrelude.h"

#include <regex>
#include <thread>

namespace
{
using ScriptHostTest = ScriptFixture;

TEST_F (ScriptHostTest, PreludeDefinesEveryEventCodeInOrder)
{
    // Each constant is one bit, so scripts can OR them into regEvents. The expected text goes from
    // 256 straight to 1024.
    EXPECT_EQ (buildScriptPrelude(),
               "var E_STARTUP\t\t= 1;\n"
               "var E_TESTRUN\t\t= 2;\n"
               "var E_TIMER\t\t= 4;\n"
               "var E_PLAYBACK\t\t= 8;\n"
               "var E_PLAYPOS1\t\t= 16;\n"
               "var E_PLAYPOS2\t\t= 32;\n"
               "var E_PLAYPOS3\t\t= 64;\n"
               "var E_PLAYPOS4\t\t= 128;\n"
               "var E_FUNCPAD\t\t= 256;\n"
               "var E_MIDIIN_CTRL\t= 1024;\n"
               "var E_MIDIIN_EXT\t= 2048;\n"
               "var E_PLAYPOS\t\t= 4096;\n"
               "var E_PCKEY_DN\t\t= 8192;\n"
               "var E_PCKEY_UP\t\t= 16384;\n");
}

TEST_F (ScriptHostTest, StartUpWithoutAFileRunsTheSampleScript)
{
    createHost();
    EXPECT_TRUE (script->getDocument().getAllContent().startsWith ("// Sample code"));

    // raiseIfRegistered reaches the script through the global host, and raises only when the
    // script has registered that event.
    raiseIfRegistered (E_STARTUP, 0);
    ASSERT_TRUE (waitForRuns (1));

    EXPECT_EQ (logText(), "Welcome to JavaScript Interpreter!\n\nPress the Test Run button to start playback.\n");
    // 11 is 1 + 2 + 8: the E_STARTUP, E_TESTRUN and E_PLAYBACK bits.
    EXPECT_EQ (script->regEvents.load(), 11);
    EXPECT_EQ (script->eventType.load(), 1);
}

TEST_F (ScriptHostTest, SampleScriptTogglesPlaybackOnTestRunAndReportsIt)
{
    createHost();
    raiseAndWait (E_STARTUP, 0);

    // Clicking Test Run raises E_TESTRUN; the sample script answers by starting playback, which is
    // the second run.
    script->getTestRunButton().onClick();
    ASSERT_TRUE (waitForRuns (2));
    EXPECT_EQ (playing.load(), 1);

    raiseAndWait (E_PLAYBACK, 1);
    EXPECT_EQ (logText(), "Playing.\n");
}

TEST_F (ScriptHostTest, TestRunPassesTheLeadingNumberOfTheValueField)
{
    struct Case { const char* field; const char* logged; };
    // The field is read as a leading integer: leading spaces and a sign are taken, reading stops
    // at the first non-digit, and no digits give 0. For example, "  -7x" gives -7 and "+12 3"
    // gives 12.
    const Case cases[] {
        { "42", "2,42\n" },
        { "abc", "2,0\n" },
        { "  -7x", "2,-7\n" },
        { "+12 3", "2,12\n" },
        { "", "2,0\n" },
    };

    createHost();
    // Each case compares the whole log without clearing it in between, so the empty velka.log()
    // call must leave only this run's line.
    setScript ("velka.log(); velka.log(velka.eventType + \",\" + velka.eventMsg);");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.field);
        const int before = script->executionCount;
        script->getEventValueField().setText (c.field);
        script->getTestRunButton().onClick();
        ASSERT_TRUE (waitForRuns (before + 1));
        EXPECT_EQ (logText(), c.logged);
    }
}

TEST_F (ScriptHostTest, StartUpAndTestRunStayRegistered)
{
    createHost();
    setScript ("velka.regEvents = 0;");
    script->runScript();

    // Clearing every bit still leaves 3: E_STARTUP (1) and E_TESTRUN (2) stay registered whatever
    // the script writes.
    EXPECT_EQ (script->regEvents.load(), 3);
    EXPECT_FALSE (script->raiseScriptEvent (E_PLAYBACK, 1));
    // A mask counts as registered when any of its bits is: E_TESTRUN matches here, while neither
    // E_PLAYBACK nor E_TIMER is registered.
    EXPECT_TRUE (script->isScriptEventRegistered (E_TESTRUN | E_PLAYBACK));
    EXPECT_FALSE (script->isScriptEventRegistered (E_PLAYBACK | E_TIMER));
    raiseAndWait (E_TESTRUN, 0);
}

TEST_F (ScriptHostTest, ScriptTimerFiresOnceWithItsIdentifier)
{
    createHost();
    // setTimer(5, 200) returns the delay, which is logged as 200. When the timer fires it arrives
    // as E_TIMER (4) with the identifier 5 as eventMsg.
    setScript ("if (velka.eventType == E_TESTRUN) { velka.regEvents = E_TIMER; velka.log(velka.setTimer(5, 200)); }\n"
               "else velka.log(velka.eventType + \",\" + velka.eventMsg);");
    const auto start = juce::Time::getMillisecondCounterHiRes();
    raiseAndWait (E_TESTRUN, 0);
    EXPECT_EQ (logText(), "200\n");

    ASSERT_TRUE (waitForRuns (2));
    // 195 rather than 200 allows for the millisecond counter's granularity.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 195.0);
    EXPECT_EQ (logText(), "200\n4,5\n");

    // The timer fires once only, so no third run comes within 600 ms.
    EXPECT_FALSE (waitForRuns (3, std::chrono::milliseconds (600)));
}

TEST_F (ScriptHostTest, TimerOfAnUnregisteredScriptRunsNothingButReplacesThePendingEvent)
{
    createHost();
    // E_TIMER is never registered here. The fired timer still becomes the pending event (type 4,
    // message 3), but executionCount stays at the single runScript.
    setScript ("velka.setTimer(3, 20);");
    script->runScript();

    ASSERT_TRUE (pumpUntil ([this] { return script->eventType.load() == 4; }, std::chrono::seconds (10)));
    EXPECT_EQ (script->eventMsg.load(), 3);
    pumpMessages();
    EXPECT_EQ (script->executionCount, 1);
}

TEST_F (ScriptHostTest, ExecutionTimeLineFollowsEachSuccessfulRun)
{
    createHost();
    setScript ("velka.showExecTime = 1;");
    script->runScript();
    script->runScript();

    const auto lines = juce::StringArray::fromLines (logText().trimEnd());
    ASSERT_EQ (lines.size(), 2);
    // Each successful run appends one timing line. The second reads count 2, and the time is given
    // with two decimals.
    const std::regex format (R"(\(Execution count: 2, Execution time: \d+\.\d\d ms\))");
    EXPECT_TRUE (std::regex_match (lines[1].toStdString(), format)) << lines[1];
    EXPECT_TRUE (logText().endsWith (" ms)\n"));
}

TEST_F (ScriptHostTest, FailedRunsLogTheEngineMessageWithoutATimingLine)
{
    // The epilogue runs after a failure, so what was assigned before it stays.
    struct Case { const char* script; const char* message; int showExecTimeAfter; };
    // The second case is a syntax error, so its assignment never runs and showExecTime stays 0.
    // The other two fail at run time after assigning 1.
    const Case cases[] {
        { "velka.showExecTime = 1; undefinedFunction();", "This expression is not a function!", 1 },
        { "velka.showExecTime = 1; var = ;", "Found", 0 },
        { "velka.showExecTime = 1; velka.nothing.at = 2;", "Line 1", 1 },
    };

    createHost();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.script);
        // Reset before each case so the value checked afterwards comes only from this script.
        script->showExecTime = 0;
        script->clearLog();
        const int before = script->executionCount;
        setScript (c.script);
        script->runScript();
        EXPECT_EQ (script->executionCount, before + 1);
        EXPECT_TRUE (logText().startsWith ("Line 1, column ")) << logText();
        EXPECT_TRUE (logText().contains (c.message)) << logText();
        EXPECT_TRUE (logText().endsWith ("\n"));
        EXPECT_FALSE (logText().contains ("Execution count"));
        EXPECT_EQ (script->showExecTime.load(), c.showExecTimeAfter);
    }
}

TEST_F (ScriptHostTest, EndlessLoopIsStoppedAndTheNextEventRuns)
{
    createHost();
    // staticInt is set before the endless loop, so its value after the timeout shows that host
    // state outlives a stopped run.
    setScript ("if (velka.eventType == E_TESTRUN) { velka.staticInt = 7; while (true) {} }\n"
               "else velka.log(\"next \" + velka.staticInt);");
    raiseAndWait (E_TESTRUN, 0);
    EXPECT_TRUE (logText().contains ("Execution timed-out")) << logText();
    EXPECT_EQ (script->staticInt.load(), 7);

    raiseAndWait (E_STARTUP, 0);
    EXPECT_TRUE (logText().endsWith ("next 7\n")) << logText();
}

TEST_F (ScriptHostTest, EventsRaisedBeforeDeliveryCollapseIntoTheLast)
{
    createHost();
    setScript ("velka.log(velka.eventType + \",\" + velka.eventMsg);");
    // Both events are raised before the message loop runs. They yield a single run that sees only
    // the last one (2, 9); E_STARTUP never runs.
    ASSERT_TRUE (script->raiseScriptEvent (E_STARTUP, 0));
    ASSERT_TRUE (script->raiseScriptEvent (E_TESTRUN, 9));
    ASSERT_TRUE (waitForRuns (1));
    EXPECT_FALSE (waitForRuns (2, std::chrono::milliseconds (100)));
    EXPECT_EQ (logText(), "2,9\n");
}

TEST_F (ScriptHostTest, EventsFromAnotherThreadRunOnTheMessageThread)
{
    createHost();
    setScript ("velka.regEvents = E_PLAYPOS1 | E_PLAYPOS; velka.log(velka.eventType + \",\" + velka.eventMsg);");
    script->runScript();
    script->clearLog();

    // The clock thread raises two events: E_PLAYPOS1 is registered and runs, E_PLAYBACK is not and
    // is dropped. Run 1 was the runScript above and run 2 is the delivered event.
    std::thread clock ([] { raiseIfRegistered (E_PLAYPOS1, 5); raiseIfRegistered (E_PLAYBACK, 1); });
    clock.join();
    ASSERT_TRUE (waitForRuns (2));
    EXPECT_EQ (logText(), "16,5\n");
}

TEST_F (ScriptHostTest, StateSurvivesRunsButScriptVariablesDoNot)
{
    createHost();
    // A var is gone by the next run (typeof is undefined both times), while staticInt goes 0, 1,
    // 2. The unknown velka.extra property adds nothing to the log.
    setScript ("velka.log(typeof leftOver); var leftOver = 1; velka.staticInt = velka.staticInt + 1; velka.extra = 5;");
    script->runScript();
    script->runScript();
    EXPECT_EQ (logText(), "undefined\nundefined\n");
    EXPECT_EQ (script->staticInt.load(), 2);
}
} // namespace
