/*
 * Implements the test host that the engine calls through setHost, installed by the constructor and
 * removed by the destructor. Each outgoing message goes through record, which appends its port,
 * plugin slot (-1 where the port has none), bytes, the message's own time and the simulated time
 * `now`. Other calls only count or list what they were asked for. Time is simulated: the
 * millisecond counter is derived from `now`, and sleeping advances it. clear empties what was
 * recorded and leaves the configuration in place.
 */
#include "RecordingHost.h"

RecordingHost::RecordingHost() { setHost (this); }
RecordingHost::~RecordingHost() { setHost (nullptr); }

void RecordingHost::record (Port port, int slot, const OutMessage& message)
{
    // The lock serialises appends from a test's ticking thread and from the message thread's side.
    const std::lock_guard<std::mutex> lock (recording);
    // stampedTime keeps the time the engine put on the message; simulatedTime is the host's `now`
    // at the moment of sending.
    sent.push_back ({ port, slot, { message.data(), message.data() + message.length() }, message.time, now });
}

void RecordingHost::sendToController (const OutMessage& m)
{
    record (Port::Controller, -1, m);
    // The hook runs after record has returned and released its lock, so a hook that sends again
    // cannot deadlock on `recording`.
    if (afterControllerMessage)
        afterControllerMessage();
}

bool RecordingHost::sendToInstrument (const OutMessage& m)
{
    // A closed instrument records nothing and reports false, so the caller sees that the send
    // failed.
    if (! instrumentOpen)
        return false;
    record (Port::Instrument, -1, m);
    return true;
}

void RecordingHost::sendClock (const OutMessage& m) { record (Port::Clock, -1, m); }

void RecordingHost::silenceInstrumentOut()
{
    // The count goes up even when the port is closed, so a test can see that silencing was asked
    // for.
    ++silenceCount;
    if (! instrumentOpen)
        return;
    for (std::uint8_t ch = 0; ch < 16; ++ch)
    {
        // Controller 120 is All Sound Off and 123 is All Notes Off, giving two messages for each
        // of the 16 channels, 32 in all.
        record (Port::Instrument, -1, makeMessage (static_cast<std::uint8_t> (0xB0 | ch), 120, 0, 3));
        record (Port::Instrument, -1, makeMessage (static_cast<std::uint8_t> (0xB0 | ch), 123, 0, 3));
    }
}

void RecordingHost::sendToTestSound (const OutMessage& m)
{
    record (Port::TestSound, -1, m);
    if (afterTestSoundMessage)
        afterTestSoundMessage();
}
// Slots outside 0..3 count as not loaded instead of reading past the four-entry array.
bool RecordingHost::isPluginLoaded (int slot) { return slot >= 0 && slot < 4 && pluginLoaded[slot]; }
void RecordingHost::sendToPlugin (int slot, const OutMessage& m) { record (Port::Plugin, slot, m); }
void RecordingHost::setPluginPendingVolume (int slot, std::uint32_t word) { pendingVolume[slot] = word; }
void RecordingHost::setPluginPendingProgram (int slot, std::uint32_t word) { pendingProgram[slot] = word; }
void RecordingHost::requestAllNotesOff (int source) { allNotesOffRequests.push_back (source); }
bool RecordingHost::isScriptEventRegistered (std::uint32_t code) { return (registeredEvents & code) != 0; }
void RecordingHost::raiseScriptEvent (std::uint32_t code, int value) { scriptEvents.emplace_back (code, value); }
void RecordingHost::refreshControllerScreen() { ++screenRefreshes; }
// `now` holds seconds: a `now` of 2.5 reads as 2500 ms, and sleeping 250 ms adds 0.25.
double RecordingHost::millisecondCounter() { return now * 1000.0; }
void RecordingHost::sleepMilliseconds (int milliseconds) { now += milliseconds * 0.001; }
std::string RecordingHost::settingsFolder() { return folder; }
std::string RecordingHost::desktopFolder() { return folder; }
LocalTime RecordingHost::localTime() { return { 2026, 12, 12, 15, 30, 5 }; }

// A slot of -1 takes the messages of every slot on that port.
std::vector<std::vector<std::uint8_t>> RecordingHost::bytesOn (Port port, int slot) const
{
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& s : sent)
        if (s.port == port && (slot < 0 || s.slot == slot))
            out.push_back (s.bytes);
    return out;
}

// The configuration (instrumentOpen, pluginLoaded, registeredEvents, now, folder, the hooks) and
// pendingVolume and pendingProgram are not reset here.
void RecordingHost::clear()
{
    sent.clear();
    silenceCount = 0;
    clockWakes = 0;
    serverTransportStarts.clear();
    serverTransportStops = 0;
    withdrawals.clear();
    allNotesOffRequests.clear();
    scriptEvents.clear();
    screenRefreshes = 0;
}
