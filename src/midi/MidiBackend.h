#pragma once

#include "controller/input/LiveKeys.h"
#include "midi/MidiWithdrawal.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

enum class MidiDirection { input, output };

// Receives the messages of an open input, on the backend's input thread, each
// stamped with the time it was heard, in seconds on the timeline
// (midi/Timeline.h).
class MidiInputSink
{
public:
    virtual ~MidiInputSink() = default;
    virtual void handleIncomingMidiMessage (const juce::String& sourceName, const juce::MidiMessage& message) = 0;
    // The same with what the audio server's cycle made of it (LiveKeys.h).
    virtual void handleIncomingMidiMessage (const juce::String& sourceName, const juce::MidiMessage& message,
                                            const LiveMark&)
    {
        handleIncomingMidiMessage (sourceName, message);
    }
};

// An open input port; destroying it closes the port.
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;
    virtual void start() = 0;
    virtual void stop() = 0;

    // False once the port no longer hears the device it was opened for (the
    // device or its server went away and came back under the same name):
    // the owner then opens it anew.
    virtual bool reachesDevice() = 0;

    // Whether a MIDI Stop heard here takes back, on the outputs of the
    // port's backend that a Stop takes back on, the note-ons and clocks
    // queued for the moment it was heard or later, before any of them can
    // go out. Backends that send at once have nothing queued.
    virtual void setStopTakesBack (bool) {}

    // Which role's key presses the audio server's cycle may sound at once
    // (LiveKeys.h); backends without such a cycle pass everything on.
    virtual void setLiveSource (LiveSource) {}
};

// An open output port; destroying it closes the port. `time` is the moment
// the message is meant for, on the timeline (midi/Timeline.h), or negative
// for "now".
// Callers may send from several threads, one call at a time.
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;

    // False when the message cannot reach the device: the port is no
    // longer connected to it.
    virtual bool send (const juce::MidiMessage& message, double time) = 0;

    // As for inputs: false once the port no longer reaches its device.
    virtual bool reachesDevice() = 0;

    // Whether send never waits for a device, a lock or the system: such a
    // port may be sent to from an audio server's process cycle.
    virtual bool sendNeverWaits() const { return false; }

    // Takes back what was sent for `time` or later (negative: now) and has
    // not gone out yet, of the messages `what` names. A port that sends at
    // once has nothing to take back.
    virtual void withdraw (double /*time*/, const MidiWithdrawal& /*what*/) {}

    // Whether a Stop heard on an input whose Stop takes back (see
    // MidiInputPort) takes back this port's queued note-ons and clocks.
    virtual void setTakenBackByStop (bool) {}

    // Whether the audio server's cycle writes the key presses it sounds to
    // this port (the track's "MIDI Out"); a port without such a cycle never
    // takes them.
    virtual void setCarriesLiveNotes (bool) {}

    // The end of the program while its message thread is blocked, on another
    // thread: All Sound Off and All Notes Off on every channel, ahead of
    // anything queued, and nothing after it. True once that has gone out
    // within `timeoutMs`. A port that sends at once sends it at once.
    virtual bool silenceForGood (int timeoutMs);
};

// One way of reaching MIDI devices: lists them and opens them.
// Every call but send is made on the message thread.
class MidiBackend
{
public:
    virtual ~MidiBackend() = default;

    virtual juce::Array<juce::MidiDeviceInfo> getAvailableDevices (MidiDirection direction) = 0;

    // portLabel names the port on backends whose own ports carry names.
    // Null when the device cannot be opened.
    virtual std::unique_ptr<MidiInputPort> openInput (const juce::MidiDeviceInfo& device,
                                                      const juce::String& portLabel,
                                                      MidiInputSink& sink) = 0;
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::MidiDeviceInfo& device,
                                                        const juce::String& portLabel) = 0;

    // Whether a device that is no longer listed went away with its server
    // (a JACK server that stopped or crashed), which may bring it back,
    // rather than on its own.
    virtual bool wentWithServer (const juce::MidiDeviceInfo&) { return false; }
};

// The backends of this platform, their device lists merged.
std::unique_ptr<MidiBackend> createPlatformMidiBackend();

// How much later than the time it is stamped with a message is heard at a
// MIDI output: the JACK session's constant latency while a JACK server runs
// for us, else 0 (a system port sends at once).
double midiOutputLatencySeconds();
