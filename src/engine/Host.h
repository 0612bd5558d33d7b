#pragma once

#include <cstdint>
#include <string>

// A message leaving the core: up to three bytes inline, or a pointer to a
// system exclusive message. `time` is the moment it is meant for, in seconds
// of the host's clock (the application's timeline, which counts the JACK
// server's frames while JACK carries the MIDI), or a negative value for
// "now".
struct OutMessage
{
    std::uint8_t bytes[3] {};
    std::uint8_t size = 0;
    const std::uint8_t* sysex = nullptr;
    std::uint32_t sysexSize = 0;
    double time = -1.0;

    const std::uint8_t* data() const { return sysex != nullptr ? sysex : bytes; }
    std::uint32_t length() const { return sysex != nullptr ? sysexSize : size; }
};

// Builds a short message stamped with the scheduled time of the running tick
// when called from the clock thread inside a tick, else with "now".
OutMessage makeMessage (std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint8_t size);
OutMessage makeSysex (const std::uint8_t* data, std::uint32_t size);

// The scheduled time of the tick that the calling thread runs now, negative
// outside a tick. Set by the clock step around each tick.
double scheduledTickTime();
void setScheduledTickTime (double seconds);

struct LocalTime
{
    int year, month, day, hour, minute, second;
};

// Everything the core needs from the outside world. The application
// implements it over its devices and windows; tests record what goes out.
class Host
{
public:
    virtual ~Host() = default;

    // MIDI ports.
    virtual void sendToController (const OutMessage& message) = 0;
    virtual bool sendToInstrument (const OutMessage& message) = 0; // false: no instrument output open
    virtual void sendClock (const OutMessage& message) = 0;
    virtual void silenceInstrumentOut() = 0;

    // Sound sources inside the application: plug-in slots 0..3, anything
    // higher is the test sound.
    virtual void sendToTestSound (const OutMessage& message) = 0;
    virtual bool isPluginLoaded (int slot) = 0;
    virtual void sendToPlugin (int slot, const OutMessage& message) = 0;
    virtual void setPluginPendingVolume (int slot, std::uint32_t word) = 0;
    virtual void setPluginPendingProgram (int slot, std::uint32_t word) = 0;
    virtual void requestAllNotesOff (int source) = 0;

    // Scripts and displays.
    virtual bool isScriptEventRegistered (std::uint32_t code) = 0;
    virtual void raiseScriptEvent (std::uint32_t code, int value) = 0;
    virtual void refreshControllerScreen() = 0;

    // Playback has started: a clock that sleeps while idle must wake. Called
    // on the thread that started it; hosts that drive the clock step
    // themselves have nothing to do.
    virtual void wakeClock() {}

    // The tick has reported something the current track's pads show
    // (playReport): whoever draws the pads should do so soon. Called from
    // the tick: it must never wait, lock or allocate.
    virtual void playbackReported() {}

    // The audio server's transport (JACK) where there is one; elsewhere
    // nothing happens. Any thread, the clock's too: never waits. A start
    // first locates the transport `quarters` quarter notes from its start at
    // the current tempo, unless that is negative (then it rolls on from where
    // it stands).
    virtual void startServerTransport (double /*quarters*/) {}
    virtual void stopServerTransport() {}

    // A stop at `time` (on the host's clock, negative for now): the
    // note-ons and clocks sent to the MIDI outputs for that moment or later
    // that have not gone out yet are taken back. Any thread; never waits
    // long.
    virtual void withdrawQueued (double /*time*/) {}

    // Time and files.
    virtual double millisecondCounter() = 0;
    virtual void sleepMilliseconds (int milliseconds) = 0;
    virtual std::string settingsFolder() = 0;
    virtual std::string desktopFolder() = 0;
    virtual LocalTime localTime() = 0;
};

// A host on which every call does nothing: messages go nowhere, no output or
// plug-in is there, no script event is registered, the time is 0. It stands
// in while no host is set, and hosts that need only a few calls build on it.
class SilentHost : public Host
{
public:
    void sendToController (const OutMessage&) override {}
    bool sendToInstrument (const OutMessage&) override { return false; }
    void sendClock (const OutMessage&) override {}
    void silenceInstrumentOut() override {}
    void sendToTestSound (const OutMessage&) override {}
    bool isPluginLoaded (int) override { return false; }
    void sendToPlugin (int, const OutMessage&) override {}
    void setPluginPendingVolume (int, std::uint32_t) override {}
    void setPluginPendingProgram (int, std::uint32_t) override {}
    void requestAllNotesOff (int) override {}
    bool isScriptEventRegistered (std::uint32_t) override { return false; }
    void raiseScriptEvent (std::uint32_t, int) override {}
    void refreshControllerScreen() override {}
    double millisecondCounter() override { return 0.0; }
    void sleepMilliseconds (int) override {}
    std::string settingsFolder() override { return {}; }
    std::string desktopFolder() override { return {}; }
    LocalTime localTime() override { return {}; }
};

// The one host of the process, set by the application and by each test.
void setHost (Host* newHost);
Host& host();

// Index of the test sound among the sound sources.
constexpr int testSoundSource = 4;
