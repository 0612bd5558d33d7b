#pragma once

#include "MessagePump.h"
#include "ScriptTestHost.h"
#include "TempFolder.h"

#include "controller/profiles/ControllerProfiles.h"
#include "controller/input/PadInput.h"
#include "engine/Scales.h"
#include "engine/OutputRouting.h"
#include "engine/Playback.h"
#include "engine/SequenceData.h"
#include "script/JavaScript.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

// A script host on a fresh, stopped sequence with its script file in a
// temporary folder; the host reaches it through a test host.
class ScriptFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        autoResume = 0;
        controllerType = LaunchpadMk2;
        timeBase = defaultTimeBase;
        bpmMax = defaultBpmMax;
        bpm = defaultBpm;
        scale = 1;
        root = 0;
        stepOffset = 0;
        for (auto& r : routing)
            r.store (destinationNone);
        initialiseSequencer();
        coreReady = 1;
        availableScales = 0x7FFF;
    }

    void TearDown() override
    {
        destroyHost();
        playing = 0;
        pumpMessages();
    }

    JavaScript& createHost()
    {
        script = std::make_unique<JavaScript> ("Velka.js", juce::File (juce::String (folder.text())));
        testHost.script = script.get();
        return *script;
    }

    void destroyHost()
    {
        testHost.script = nullptr;
        script.reset();
    }

    // Replaces the editor's text, as typing it would.
    void setScript (const juce::String& text) { script->getDocument().replaceAllContent (text); }

    juce::String logText() const { return script->getLogField().getText(); }

    // Raises the event and waits for the run it causes.
    void raiseAndWait (std::uint32_t code, int value)
    {
        const int before = script->executionCount;
        ASSERT_TRUE (script->raiseScriptEvent (code, value));
        ASSERT_TRUE (waitForRuns (before + 1));
    }

    bool waitForRuns (int count, std::chrono::milliseconds timeout = std::chrono::seconds (10))
    {
        return pumpUntil ([this, count] { return script->executionCount >= count; }, timeout);
    }

    // Runs `expression` in the script and returns its JSON text without
    // white space, or "undefined".
    juce::String evaluate (const juce::String& expression)
    {
        script->clearLog();
        setScript ("var r = " + expression + ";\n"
                   "velka.log(typeof r == \"undefined\" ? \"undefined\" : JSON.stringify(r));");
        script->runScript();
        return withoutWhiteSpace (logText());
    }

    static juce::String withoutWhiteSpace (const juce::String& text)
    {
        return text.removeCharacters (" \t\r\n");
    }

    TempFolder folder;
    ScriptTestHost testHost;
    std::unique_ptr<JavaScript> script;
};
