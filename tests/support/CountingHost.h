#pragma once

#include "engine/Host.h"

// Takes every message and event without storing anything, and counts them
// so the test can see the tick was busy.
class CountingHost final : public Host
{
public:
    void sendToController (const OutMessage&) override { ++messages; }
    bool sendToInstrument (const OutMessage&) override { ++messages; return true; }
    void sendClock (const OutMessage&) override { ++clockMessages; }
    void silenceInstrumentOut() override {}
    void sendToTestSound (const OutMessage&) override { ++messages; }
    bool isPluginLoaded (int) override { return true; }
    void sendToPlugin (int, const OutMessage&) override { ++messages; }
    void setPluginPendingVolume (int, std::uint32_t) override {}
    void setPluginPendingProgram (int, std::uint32_t) override {}
    void requestAllNotesOff (int) override {}
    bool isScriptEventRegistered (std::uint32_t) override { return true; }
    void raiseScriptEvent (std::uint32_t, int) override { ++events; }
    void refreshControllerScreen() override {}
    double millisecondCounter() override { return 0.0; }
    void sleepMilliseconds (int) override {}
    std::string settingsFolder() override { return {}; }
    std::string desktopFolder() override { return {}; }
    LocalTime localTime() override { return {}; }

    long messages = 0;
    long clockMessages = 0;
    long events = 0;
};
