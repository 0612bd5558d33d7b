#pragma once

#if VELKA_HAS_JACK

#include "controller/input/LiveKeys.h"
#include "midi/ByteRing.h"
#include "midi/MidiWithdrawal.h"
#include "midi/Timeline.h"

#include <juce_core/juce_core.h>

#include <jack/jack.h>
#include <semaphore.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A port of ours and the device port it was connected to. `connected`
// follows the connection callbacks at once and is checked against the graph
// on every poll.
struct JackPortLink
{
    jack_port_t* port = nullptr;
    std::string device;
    std::atomic<bool> connected { true };
};

// What travels before each outgoing record in its ring: a MIDI message, one
// taken back (the process cycle drops it), or a withdrawal (a MidiWithdrawal
// that takes back the matching messages queued before it for its frame or
// later).
struct JackOutHeader
{
    enum Kind : std::uint32_t { message, withdrawn, withdrawal };

    jack_nframes_t dueFrame;
    std::uint32_t size;
    Kind kind = message;
};

// What travels before each incoming MIDI message in its ring: the frame it
// was heard at and what the cycle made of it.
struct JackInHeader
{
    jack_nframes_t frame;
    std::uint32_t size;
    LiveMark mark;
};

constexpr std::size_t jackRingBytes = 1 << 16;

// What travels before each message sent for "now" in its ring.
struct JackNowHeader
{
    std::uint32_t size;
};

struct JackMidiOutput : JackPortLink
{
    // Messages meant for a time, each at the frame it is due.
    ByteRing ring { jackRingBytes };
    // Messages meant for now, at the first frame of the next cycle: they
    // never wait behind a message queued for later.
    ByteRing nowRing { jackRingBytes };

    // Writer side (senders take turns): queues a message meant for a frame.
    // False when the ring is full.
    bool sendAt (jack_nframes_t dueFrame, const std::uint8_t* bytes, std::uint32_t size);
    // Writer side: queues a message for now, at the first frame of the cycle
    // after `lastCycleStart`. A note-off whose note-on may still be queued
    // takes that note-on back first, so that the note does not start after
    // its end. False when a ring is full.
    bool sendNow (const std::uint8_t* bytes, std::uint32_t size, jack_nframes_t lastCycleStart);

    // Writer side: the due frame of the latest note-on queued, per channel
    // and note.
    std::array<jack_nframes_t, 16 * 128> noteOnDue {};

    // Writer side, taking turns with the sends: queues a withdrawal of the
    // messages queued so far that match `what` and are due at `fromFrame` or
    // later; the next cycle drops them unsent. False when the ring is full.
    bool withdraw (jack_nframes_t fromFrame, const MidiWithdrawal& what);

    // A Stop heard on an input whose Stop takes back (JackMidiInput) takes
    // back the note-ons and clocks queued here.
    std::atomic<bool> takenBackByStop { false };

    // The end of the program while its message thread is blocked: once the
    // silence is asked for (any thread), the next cycle writes All Sound Off
    // and All Notes Off on every channel in place of everything queued and
    // says so; every later cycle writes nothing.
    enum class Ending : std::uint8_t { none, silenceAsked, silenced };
    std::atomic<Ending> ending { Ending::none };

    // Process thread only: the notes of live key presses to write in this
    // cycle, in frame order.
    struct LiveNote
    {
        jack_nframes_t offset;
        std::array<std::uint8_t, 3> bytes;
    };
    static constexpr std::size_t liveNoteCapacity = 1024;
    std::array<LiveNote, liveNoteCapacity> liveNotes {};
    std::size_t liveNoteCount = 0;
    void addLiveNote (jack_nframes_t offset, const std::array<std::uint8_t, 3>& bytes);
    // Whether a press's note-on (and the note-off of a note it replaces)
    // still fits beside every note-off the live keys may owe.
    bool roomForLivePress() const { return liveNoteCount + 2 + LiveKeyJudge::mostOwed <= liveNoteCapacity; }
};

struct JackMidiInput : JackPortLink
{
    ByteRing ring { jackRingBytes };
    sem_t wake {};
    // A MIDI Stop heard here takes back, in the cycle that hears it, the
    // note-ons and clocks queued for its frame or later on the outputs a
    // Stop takes back on.
    std::atomic<bool> stopTakesBack { false };
    // Whose key presses the cycle judges and may sound at once.
    std::atomic<LiveSource> liveSource { LiveSource::none };
};

// Whatever else runs in every process cycle: the sequencer's due ticks before
// the MIDI ports are written (what they send goes out in the same cycle), the
// audio device's buffers after them.
class JackCycleWork
{
public:
    virtual ~JackCycleWork() = default;
    // The process thread; must neither wait nor allocate.
    virtual void process (jack_nframes_t frames) = 0;
    // JACK's notification thread, before the first cycle of another length:
    // the server's period size has changed.
    virtual void periodChanged (jack_nframes_t) {}
};

// The process's one JACK client ("Velka"), shared by the MIDI ports and the
// audio device so that one process callback per period serves all of them.
// While its server runs, it is the frame source of the timeline.
//
// The process callback never waits for a lock and never allocates: MIDI
// crosses it in lock-free rings. Outgoing messages meant for a time are
// written at the frame of that time plus a constant latency (one period and
// a safety margin), so the jitter of the sending thread never reaches the
// port; late ones go out at once, in order. Messages meant for now go out
// at the first frame of the next cycle, ahead of everything queued for a
// time: "now" is the start of the last cycle that ran, which a stalled or
// skipping server cannot push into the future.
class JackSession final : public timeline::FrameSource
{
public:
    static constexpr int maxPortsPerDirection = 8;
    // Added to the period to form the constant output latency: covers the
    // lateness of the sending thread.
    static constexpr double safetyMarginSeconds = 0.002;
    // The constant output latency in frames, for a period and sample rate.
    static jack_nframes_t outputLatencyFrames (jack_nframes_t period, double rate)
    {
        return period + static_cast<jack_nframes_t> (std::lround (safetyMarginSeconds * rate));
    }

    // The session this process has, or a new one on a running server (never
    // started for us); null without a server.
    static std::shared_ptr<JackSession> connect();
    // The session this process has while its server runs; never opens one.
    static std::shared_ptr<JackSession> existing();
    // The name our client opens under from now on ("Velka" until set); a
    // session open under another name keeps it until it is let go.
    static void setClientName (const std::string& name);

    explicit JackSession (jack_client_t* client);
    // A client whose server has gone is left open: libjack crashes when
    // such a client is closed, and the little it holds is not worth that.
    ~JackSession() override;

    bool frameNow (std::uint32_t& frame) override;
    bool cycleStartFrame (std::uint32_t& frame) override;
    double sampleRate() override { return jack_get_sample_rate (client); }

    // The frame a message stamped with a time on the timeline is meant for,
    // or that of now for a negative time, plus the output latency. Messages
    // for now itself take JackMidiOutput::sendNow instead.
    jack_nframes_t dueFrame (double time);
    // The constant output latency in seconds: what a message stamped with a
    // time is later than that time at the port.
    double outputLatencySeconds() const;

    bool isAlive() const { return alive.load(); }

    // Gives the calling thread real-time scheduling just below the process
    // thread's, where the server runs real-time and the system allows it;
    // false when it stays an ordinary thread.
    bool raiseToClientPriority();
    std::uint32_t getGraphVersion() const { return graphVersion.load (std::memory_order_acquire); }

    // The full names of other clients' ports of one type and direction.
    juce::StringArray otherPorts (const char* type, unsigned long flags) const;

    // Registers a MIDI port of ours named after the label (made unique when the
    // label is taken), connects it with the device's port and watches the
    // connection.
    bool registerAndConnect (JackPortLink& link, const juce::String& label, const juce::String& device, bool output);
    // Stops watching the link and unregisters its port.
    void unregister (JackPortLink& link);
    void unwatch (JackPortLink& link);
    // Asks the graph whether the link still reaches its device (and so
    // corrects what the callbacks said); false once the server has gone.
    bool reaches (JackPortLink& link);

    // The process callback takes up the state from now on; false when all
    // places are taken.
    bool attach (JackMidiOutput& output);
    bool attach (JackMidiInput& input);
    enum class Place { beforeMidi, afterMidi };
    bool attach (JackCycleWork& work, Place place = Place::afterMidi);
    // Takes the state out of the process callback and waits until no cycle
    // can still be using it. False when the server stalled: the caller must
    // then leave the state alive.
    bool detach (JackMidiOutput& output);
    bool detach (JackMidiInput& input);
    bool detach (JackCycleWork& work);

    // The attached output the live key presses sound on, or none (null).
    void setLiveOutput (JackMidiOutput& output, bool carries);

    jack_client_t* const client;

private:
    template <typename State, std::size_t size>
    using Slots = std::array<std::atomic<State*>, size>;

    static int process (jack_nframes_t frames, void* arg);
    static void shutdown (void* arg);
    static int periodChanged (jack_nframes_t frames, void* arg);
    static void graphChanged (void* arg);
    static void portRegistered (jack_port_id_t, int, void* arg);
    static void portRenamed (jack_port_id_t, const char*, const char*, void* arg);
    static void portConnected (jack_port_id_t a, jack_port_id_t b, int connect, void* arg);

    void noteCycleStart();
    bool lastCycleStart (jack_nframes_t& frame, jack_time_t& usecs) const;
    jack_port_t* registerAndConnect (const juce::String& label, const juce::String& device, bool output);

    template <typename State, std::size_t size>
    static bool attachTo (Slots<State, size>& slots, State* state);
    template <typename State, std::size_t size>
    static void clear (Slots<State, size>& slots, State* state);
    // Waits until no cycle that began before the call still runs; false
    // when the server stalled.
    bool waitOutRunningCycle();

    std::atomic<bool> alive { true };
    std::atomic<std::uint32_t> cycles { 0 };
    // The start of the latest cycle, in the slot cycleVersion names.
    struct SeenCycle
    {
        std::atomic<jack_nframes_t> frame { 0 };
        std::atomic<jack_time_t> usecs { 0 };
    };
    std::array<SeenCycle, 2> seenCycles;
    std::atomic<std::uint32_t> cycleVersion { 0 };
    std::atomic<std::uint32_t> graphVersion { 0 };
    Slots<JackMidiOutput, maxPortsPerDirection> outputs {};
    Slots<JackMidiInput, maxPortsPerDirection> inputs {};
    static_assert (maxPortsPerDirection <= liveInputPlaces, "each input slot is a place of the live keys");
    Slots<JackCycleWork, 1> leadWork {};
    Slots<JackCycleWork, 1> cycleWork {};
    std::atomic<JackMidiOutput*> liveOutput { nullptr };
    LiveKeyJudge liveKeys; // process thread only
    // Around every change of the cycle work and every call of its
    // periodChanged, so that no call reaches work already detached; never
    // taken by the process callback.
    std::mutex cycleWorkLock;
    std::mutex linksLock; // never taken by the process callback
    std::vector<JackPortLink*> links;
};

#endif
