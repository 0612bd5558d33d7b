#pragma once

#include "engine/Host.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// A host that records everything the core sends, with the simulated time of
// the send, so tests can compare the bytes on each wire exactly.
class RecordingHost final : public Host
{
public:
    enum class Port { Controller, Instrument, Clock, TestSound, Plugin };

    struct Sent
    {
        Port port;
        int slot;
        std::vector<std::uint8_t> bytes;
        double stampedTime;
        double simulatedTime;
    };

    RecordingHost();
    ~RecordingHost() override;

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
    void wakeClock() override { ++clockWakes; }
    void startServerTransport (double quarters) override { serverTransportStarts.push_back (quarters); }
    void stopServerTransport() override { ++serverTransportStops; }
    void withdrawQueued (double time) override { withdrawals.push_back ({ time, now, sent.size() }); }
    double millisecondCounter() override;
    void sleepMilliseconds (int milliseconds) override;
    std::string settingsFolder() override;
    std::string desktopFolder() override;
    LocalTime localTime() override;

    std::vector<std::vector<std::uint8_t>> bytesOn (Port port, int slot = -1) const;
    void clear();

    // Configuration of the simulated outside world.
    bool instrumentOpen = false;
    bool pluginLoaded[4] {};
    std::uint32_t registeredEvents = 0;
    double now = 0.0;
    std::string folder = "."; // settings and desktop folder, UTF-8
    // Called after each message to the controller is recorded: a test's
    // stand-in for another thread acting between two messages.
    std::function<void()> afterControllerMessage;
    // Called after each message to the test sound is recorded: the tick's
    // messages, to stand for the message thread acting in the middle of one.
    std::function<void()> afterTestSoundMessage;

    // What was recorded; a test may tick on a thread of its own while the
    // message thread's side sends too.
    std::vector<Sent> sent;
    int silenceCount = 0;
    int clockWakes = 0;
    std::vector<double> serverTransportStarts; // the quarters located to, -1 for none
    int serverTransportStops = 0;
    struct Withdrawal
    {
        double fromTime; // negative: when it came
        double at;       // simulated time
        std::size_t sentBefore; // the messages recorded before it
    };
    std::vector<Withdrawal> withdrawals;
    std::vector<int> allNotesOffRequests;
    std::uint32_t pendingVolume[4] {};
    std::uint32_t pendingProgram[4] {};
    std::vector<std::pair<std::uint32_t, int>> scriptEvents;
    int screenRefreshes = 0;

private:
    void record (Port port, int slot, const OutMessage& message);
    std::mutex recording;
};
