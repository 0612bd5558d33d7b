#pragma once

#include "engine/Host.h"

// Takes every message and event without storing anything, and counts them
// so the test can see the tick was busy.
class CountingHost final : public SilentHost
{
public:
    void sendToController (const OutMessage&) override { ++messages; }
    bool sendToInstrument (const OutMessage&) override { ++messages; return true; }
    void sendClock (const OutMessage&) override { ++clockMessages; }
    void sendToTestSound (const OutMessage&) override { ++messages; }
    bool isPluginLoaded (int) override { return true; }
    void sendToPlugin (int, const OutMessage&) override { ++messages; }
    bool isScriptEventRegistered (std::uint32_t) override { return true; }
    void raiseScriptEvent (std::uint32_t, int) override { ++events; }

    long messages = 0;
    long clockMessages = 0;
    long events = 0;
};
