#pragma once

#include "engine/Host.h"

// Takes everything the core sends and drops it; every script event counts as
// registered, so the tick does all of its work.
class NullHost final : public Host
{
public:
    void sendToController (const OutMessage&) override {}
    bool sendToInstrument (const OutMessage&) override { return true; }
    void sendClock (const OutMessage&) override {}
    void silenceInstrumentOut() override {}
    void sendToTestSound (const OutMessage&) override {}
    bool isPluginLoaded (int) override { return true; }
    void sendToPlugin (int, const OutMessage&) override {}
    void setPluginPendingVolume (int, std::uint32_t) override {}
    void setPluginPendingProgram (int, std::uint32_t) override {}
    void requestAllNotesOff (int) override {}
    bool isScriptEventRegistered (std::uint32_t) override { return true; }
    void raiseScriptEvent (std::uint32_t, int) override {}
    void refreshControllerScreen() override {}
    double millisecondCounter() override { return 0.0; }
    void sleepMilliseconds (int) override {}
    std::string settingsFolder() override { return {}; }
    std::string desktopFolder() override { return {}; }
    LocalTime localTime() override { return {}; }
};
