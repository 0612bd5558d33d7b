/*
 * Declares AppHost, the Host implementation through which the core reaches the running
 * application; it is built from a MainComponent and forwards each override to it or to the objects
 * it provides.
 */
#pragma once

#include "engine/Host.h"

class MainComponent;

// The core's way out into the running application: MIDI ports, sound
// sources, scripts, the Controller Screen, time and files.
class AppHost final : public Host
{
public:
    // The host keeps only this reference, so the MainComponent must exist for as long as the host
    // does.
    explicit AppHost (MainComponent& owner);

    void sendToController (const OutMessage& message) override;
    bool sendToInstrument (const OutMessage& message) override;
    void sendClock (const OutMessage& message) override;
    void silenceInstrumentOut() override;

    void sendToTestSound (const OutMessage& message) override;
    bool isPluginLoaded (int slot) override;
    void sendToPlugin (int slot, const OutMessage& message) override;
    void setPluginPendingVolume (int slot, std::uint32_t word) override;
    void setPluginPendingProgram (int slot, std::uint32_t word) override;
    void requestAllNotesOff (int source) override;

    bool isScriptEventRegistered (std::uint32_t code) override;
    void raiseScriptEvent (std::uint32_t code, int value) override;
    void refreshControllerScreen() override;
    void wakeClock() override;
    void playbackReported() override;
    void startServerTransport (double quarters) override;
    void stopServerTransport() override;
    void withdrawQueued (double time) override;

    double millisecondCounter() override;
    void sleepMilliseconds (int milliseconds) override;
    std::string settingsFolder() override;
    std::string desktopFolder() override;
    LocalTime localTime() override;

private:
    // Held by reference, not owned; the devices, audio output and script are looked up through it
    // on every call instead of being stored here.
    MainComponent& owner;
};
