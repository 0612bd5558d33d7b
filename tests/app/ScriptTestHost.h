/*
 * Test host that installs itself as the global host for its lifetime. It forwards script event
 * checks and raises to whichever JavaScript it points to, while controller output is counted and
 * instrument output is recorded only while marked open. The pointer is atomic because events can
 * be raised from other threads while the fixture creates and destroys the script.
 */
#pragma once

#include "engine/Host.h"
#include "script/JavaScript.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <vector>

// A host for script tests: script events go to the script host under test,
// the instrument output records what it gets while "open", everything else
// goes nowhere.
class ScriptTestHost final : public SilentHost
{
public:
    ScriptTestHost() { setHost (this); }
    // Clearing the global on destruction keeps it from pointing at a destroyed host.
    ~ScriptTestHost() override { setHost (nullptr); }

    std::atomic<JavaScript*> script { nullptr };
    bool instrumentOpen = false;
    std::vector<std::vector<std::uint8_t>> instrumentBytes;
    int controllerMessages = 0;

    void sendToController (const OutMessage&) override { ++controllerMessages; }
    bool sendToInstrument (const OutMessage& m) override
    {
        // Bytes are kept only while open. The return value tells the caller whether the output
        // took the message.
        if (instrumentOpen)
            instrumentBytes.emplace_back (m.data(), m.data() + m.length());
        return instrumentOpen;
    }
    bool isScriptEventRegistered (std::uint32_t code) override
    {
        // Loaded once so the check and the call use the same pointer.
        auto* s = script.load();
        return s != nullptr && s->isScriptEventRegistered (code);
    }
    void raiseScriptEvent (std::uint32_t code, int value) override
    {
        if (auto* s = script.load())
            s->raiseScriptEvent (code, value);
    }
    double millisecondCounter() override { return juce::Time::getMillisecondCounterHiRes(); }
    std::string settingsFolder() override { return "."; }
    std::string desktopFolder() override { return "."; }
    // A fixed local time keeps results independent of the real clock.
    LocalTime localTime() override { return { 2026, 1, 1, 0, 0, 0 }; }
};
