#pragma once

#include "events/PeriodicCall.h"
#include "midi/MidiBackend.h"
#include "midi/MidiPortRole.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// One device of one direction, shared by reference count so that a sender
// keeps it alive while it uses it.
struct MidiDeviceListEntry final : public juce::ReferenceCountedObject
{
    explicit MidiDeviceListEntry (juce::MidiDeviceInfo deviceInfo) : info (std::move (deviceInfo)) {}
    ~MidiDeviceListEntry() override;

    juce::MidiDeviceInfo info;
    std::unique_ptr<MidiInputPort> input;   // open while some role uses it (input entries only)
    std::unique_ptr<MidiOutputPort> output; // open while some role uses it (output entries only)

    using Ptr = juce::ReferenceCountedObjectPtr<MidiDeviceListEntry>;
};

// The device chosen for one role and the combo box that chooses it.
struct MidiPortSelector
{
    juce::String portName;              // empty when the role has no device
    // Its device went away with its server: the saved name is opened again
    // once a device of that name is listed, until the user chooses anew.
    bool awaitingServer = false;
    std::atomic<int> portIndex { -1 };  // position in the direction's entry list, -1 for none
    juce::ComboBox comboBox;
    std::vector<juce::String> itemNames;
};

// Owns every MIDI port: lists the devices of the backend every 500 ms, opens
// the device chosen for each of the six roles, restores the choices of the
// last run on the first poll (which the owner makes at start-up), sends to
// the outputs and queues what the inputs receive for the message thread. A device that goes on its own stays
// closed; one that goes with its server (JACK) is opened again when its
// server brings it back.
class MidiDev final : public juce::Component,
                      public MidiInputSink,
                      private juce::AsyncUpdater
{
public:
    static constexpr double sendNow = -1.0;
    static constexpr int pollPeriodMs = 500;

    explicit MidiDev (std::unique_ptr<MidiBackend> backend);
    ~MidiDev() override;

    // Sends to the output at `index` of the output entries; false when
    // there is no such entry, its output is not open or no longer reaches
    // its device. Any thread.
    bool sendToPort (int index, const juce::MidiMessage& message, double time = sendNow);
    void sendToController (const juce::MidiMessage& message, double time = sendNow);
    bool sendToInstrument (const juce::MidiMessage& message, double time = sendNow);
    void sendClock (const juce::MidiMessage& message, double time = sendNow);
    void silenceInstrumentOut();
    // The end of the program while the message thread is blocked, on another
    // thread: every open output gets All Sound Off and All Notes Off on every
    // channel, ahead of what is queued, and nothing after it: the senders'
    // lock stays taken for the rest of the process. False when a sender held
    // the lock or an output did not take the silence within `timeoutMs`.
    bool silenceForGood (int timeoutMs);
    // Takes back, on the instrument and clock outputs, what was sent for
    // `time` or later and has not gone out yet, of the messages `what`
    // names. Any thread.
    void withdraw (double time, const MidiWithdrawal& what);

    // How a try at sending from an audio server's process cycle went.
    enum class CycleSends { ran, busy, mayWait };
    // Runs `work` with the senders' lock held when every open output's
    // sends never wait (so `work` may send without waiting) and the lock is
    // free at once; never waits itself. `busy`: another thread is sending or
    // changing the outputs; `mayWait`: an open output's sends may wait.
    template <typename Work>
    CycleSends runWhereSendsNeverWait (Work&& work)
    {
        const juce::ScopedTryLock sl (sendLock);
        if (! sl.isLocked())
            return CycleSends::busy;
        if (! openOutputsNeverWait)
            return CycleSends::mayWait;
        work();
        return CycleSends::ran;
    }

    const juce::String& getPortName (MidiPortRole role) const { return selector (role).portName; }
    int getPortIndex (MidiPortRole role) const { return selector (role).portIndex.load(); }
    juce::ComboBox& getComboBox (MidiPortRole role) { return selector (role).comboBox; }

    // The poll's work: list both directions, open again a chosen device
    // that its port no longer reaches, and open the saved choices on the
    // first call, before it returns.
    void pollDevices();
    // Lists the inputs and opens the saved controller and keyboard inputs at
    // once, before the rest of start-up: what they hear meanwhile waits for
    // the message thread instead of being lost.
    void openSavedInputs();

    void handleIncomingMidiMessage (const juce::String& sourceName, const juce::MidiMessage& message) override;
    void handleIncomingMidiMessage (const juce::String& sourceName, const juce::MidiMessage& message,
                                    const LiveMark& mark) override;

    // Shows a failed open to the user; replaceable so tests can read it.
    std::function<void (const juce::String& title, const juce::String& message)> showAlert;

    // Receives each drained batch of input, with what the audio cycle made
    // of each message, and the name of the device that delivered its last
    // message.
    std::function<void (const juce::Array<juce::MidiMessage>& batch, const std::vector<LiveMark>& marks,
                        const juce::String& sourceName)> onInputBatch;

    static const juce::String disconnectItemText;

private:
    using EntryList = juce::ReferenceCountedArray<MidiDeviceListEntry>;

    void handleAsyncUpdate() override;

    bool followSyncMessage (const juce::String& sourceName, const juce::MidiMessage& message);
    // Message thread, after any change of the sync input's device and on
    // every poll (the sync source may have changed): the name the input
    // threads compare with, and which ports a Stop of the followed clock
    // takes queued messages back on.
    void noteSyncRoles();
    // The same for the live keys: which inputs' key presses the audio cycle
    // may sound, and the output it sounds them on (the instrument's).
    void noteLiveRoles();
    // The output entries the sequencer plays and sends its clock on, -1 for
    // none (the clock's is -1 when it shares the instrument's).
    std::array<int, 2> sequencerOutputIndices() const;

    MidiPortSelector& selector (MidiPortRole role) { return selectors[static_cast<size_t> (role)]; }
    const MidiPortSelector& selector (MidiPortRole role) const { return selectors[static_cast<size_t> (role)]; }
    EntryList& entries (MidiDirection direction) { return direction == MidiDirection::input ? inputEntries : outputEntries; }

    void rescanDevices (MidiDirection direction);
    void dropVanishedDevices (MidiDirection direction, const juce::Array<juce::MidiDeviceInfo>& devices);
    void followDevice (MidiPortSelector& sel, const EntryList& list);
    void reopenIfUnreached (MidiPortRole role);
    void reopenAwaited (MidiPortRole role);
    void rebuildSelector (MidiPortSelector& sel, const EntryList& list);
    void onSelectorChange (MidiPortRole role, MidiDirection direction);
    void afterOpen (MidiPortRole role);
    void silenceBeforeClose (MidiPortRole role);
    // A failed open shows an alert when the user asked for it, not when the
    // poll reopens a device on its own.
    enum class OpenFailure { alert, quiet };
    bool openPort (MidiDirection direction, int index, MidiPortRole role, OpenFailure onFailure = OpenFailure::alert);
    void closePort (MidiDirection direction, int index);
    void restoreSavedSelections (std::span<const MidiPortRole> roles);
    void rememberSelection (MidiPortRole role);
    void noteOpenOutputs(); // under sendLock, after any change of the open outputs

    std::array<MidiPortSelector, numMidiPortRoles> selectors;
    juce::CriticalSection selectorLock;
    EntryList inputEntries, outputEntries;
    struct QueuedMessage
    {
        juce::String sourceName;
        juce::MidiMessage message;
        LiveMark mark;
    };
    // The sync input's device name, for the input threads.
    juce::SpinLock syncInputNameLock;
    juce::String syncInputName;
    juce::CriticalSection queueLock;
    std::vector<QueuedMessage> pendingMessages;

    std::unique_ptr<MidiBackend> backend;
    // Taken by senders around the look-up and the send, and by every change
    // of the output list or of an entry's output, so that a sender on the
    // clock thread or in the JACK cycle never uses an entry or port that is
    // being replaced.
    juce::CriticalSection sendLock;
    bool openOutputsNeverWait = true; // under sendLock
    bool firstTick = true;
    std::unique_ptr<PeriodicCall> poll;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDev)
};
