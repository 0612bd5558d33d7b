/*
 * Keeps one reference-counted entry per listed device in each direction, and six role selectors
 * that point into those lists by index. A periodic poll rescans both directions, reuses the
 * entries of unchanged devices and closes vanished ones. It moves each role's index to its
 * device's new position under sendLock, reopens ports that no longer reach their device or whose
 * server came back, and restores the saved choices on its first run. A combo box change goes
 * through onSelectorChange, which closes the old port, opens the new one and saves the name.
 * Senders on any thread look up an entry by index under sendLock. Inputs feed sync messages
 * straight to the clock follower and queue everything else for handleAsyncUpdate on the message
 * thread.
 */
#include "midi/MidiDev.h"

#include "app/UserMessages.h"
#include "controller/profiles/ControllerProfiles.h"
#include "controller/leds/LedFeedback.h"
#include "controller/input/PadInput.h"
#include "engine/MidiClockFollower.h"
#include "engine/MidiStatus.h"
#include "engine/OutputRouting.h"
#include "engine/SequenceData.h"
#include "engine/SyncSource.h"
#include "midi/ChannelSilence.h"

#include <algorithm>
#include <span>

namespace
{
constexpr std::array<MidiPortRole, 3> inputRoles { MidiPortRole::ControllerIn, MidiPortRole::KeyboardIn, MidiPortRole::SyncIn };
constexpr std::array<MidiPortRole, 3> outputRoles { MidiPortRole::ControllerOut, MidiPortRole::InstrumentOut, MidiPortRole::SyncOut };
// Every role, in the order the first poll restores them: inputs and outputs interleaved as listed
// here.
constexpr std::array<MidiPortRole, numMidiPortRoles> allRoles { MidiPortRole::ControllerIn, MidiPortRole::KeyboardIn,
                                                                MidiPortRole::ControllerOut, MidiPortRole::InstrumentOut,
                                                                MidiPortRole::SyncOut, MidiPortRole::SyncIn };
// The inputs a player presses: opened first at start-up.
constexpr std::array<MidiPortRole, 2> playedInputRoles { MidiPortRole::ControllerIn, MidiPortRole::KeyboardIn };

std::span<const MidiPortRole> rolesOf (MidiDirection direction)
{
    if (direction == MidiDirection::input)
        return inputRoles;
    return outputRoles;
}

// Any role that is not one of the three input roles counts as an output.
MidiDirection directionOf (MidiPortRole role)
{
    return std::find (inputRoles.begin(), inputRoles.end(), role) != inputRoles.end() ? MidiDirection::input
                                                                                      : MidiDirection::output;
}

// Both fields must match: a device that keeps its name but gets a new identifier counts as a
// different device, and so does the reverse.
bool sameDevice (const juce::MidiDeviceInfo& a, const juce::MidiDeviceInfo& b)
{
    return a.name == b.name && a.identifier == b.identifier;
}

// Returns -1 when the name is absent; when names repeat, the first position wins.
int positionOf (const std::vector<juce::String>& names, const juce::String& name)
{
    for (size_t k = 0; k < names.size(); ++k)
        if (names[k] == name)
            return static_cast<int> (k);
    return -1;
}

// Order matters: the same devices in a new order count as a change, because roles hold positions.
bool deviceListDiffers (const juce::ReferenceCountedArray<MidiDeviceListEntry>& entries,
                        const juce::Array<juce::MidiDeviceInfo>& devices)
{
    if (entries.size() != devices.size())
        return true;
    for (int i = 0; i < devices.size(); ++i)
        if (! sameDevice (entries.getUnchecked (i)->info, devices.getReference (i)))
            return true;
    return false;
}

void showAlertBox (const juce::String& title, const juce::String& message)
{
    UserMessages::show (juce::MessageBoxIconType::WarningIcon, title, message);
}

// Hands a batch to the controller input code when it came from one of the
// two input roles; the controller input is asked first.
void dispatchBatch (const MidiDev& dev, const juce::Array<juce::MidiMessage>& batch, const std::vector<LiveMark>& marks,
                    const juce::String& sourceName)
{
    // An empty role name never matches, so a role with no device cannot claim a batch.
    const auto& controllerName = dev.getPortName (MidiPortRole::ControllerIn);
    const auto& keyboardName = dev.getPortName (MidiPortRole::KeyboardIn);
    MidiInputSource source;
    if (controllerName.isNotEmpty() && sourceName == controllerName)
        source = MidiInputSource::Controller;
    else if (keyboardName.isNotEmpty() && sourceName == keyboardName)
        source = MidiInputSource::Keyboard;
    else
        return;

    std::vector<MidiInputMessage> messages;
    messages.reserve (static_cast<size_t> (batch.size()));
    // marks holds one entry per message, built side by side in handleAsyncUpdate. The raw pointers
    // refer into batch, which lives for the whole call.
    for (int i = 0; i < batch.size(); ++i)
        messages.push_back ({ batch.getReference (i).getRawData(), batch.getReference (i).getRawDataSize(),
                              marks[static_cast<size_t> (i)].sounded });
    handleMidiInput (messages.data(), static_cast<int> (messages.size()), source);
}
} // namespace

const juce::String MidiDev::disconnectItemText { "( Disconnect )" };

MidiDeviceListEntry::~MidiDeviceListEntry()
{
    // Stopped before the unique_ptr destroys the port.
    if (input != nullptr)
        input->stop();
}

MidiDev::MidiDev (std::unique_ptr<MidiBackend> b) : backend (std::move (b))
{
    showAlert = showAlertBox;
    onInputBatch = [this] (const juce::Array<juce::MidiMessage>& batch, const std::vector<LiveMark>& marks,
                           const juce::String& sourceName)
    {
        dispatchBatch (*this, batch, marks, sourceName);
    };

    for (int r = 0; r < numMidiPortRoles; ++r)
    {
        const auto role = static_cast<MidiPortRole> (r);
        auto& box = selector (role).comboBox;
        box.setWantsKeyboardFocus (false);
        box.onChange = [this, role] { onSelectorChange (role, directionOf (role)); };
        addAndMakeVisible (box);
    }
    // Created after every box is wired, because pollDevices works on the boxes.
    poll = std::make_unique<PeriodicCall> (pollPeriodMs, [this] { pollDevices(); });
}

MidiDev::~MidiDev()
{
    // The poll stops first so no rescan runs during teardown. The onChange handlers are cleared so
    // pending async notifications do nothing. The entries are cleared under sendLock so no sender
    // is using a port while it closes.
    poll.reset();
    for (auto& sel : selectors)
        sel.comboBox.onChange = nullptr;
    {
        const juce::ScopedLock sl (sendLock);
        inputEntries.clear();
        outputEntries.clear();
    }
    // Only now can no input thread queue anything more.
    cancelPendingUpdate();
}

void MidiDev::pollDevices()
{
    // Both rescans come before the reopen passes, so the indices they read are current.
    rescanDevices (MidiDirection::input);
    rescanDevices (MidiDirection::output);
    for (int r = 0; r < numMidiPortRoles; ++r)
    {
        reopenIfUnreached (static_cast<MidiPortRole> (r));
        reopenAwaited (static_cast<MidiPortRole> (r));
    }
    // restoreSavedSelections matches combo box item texts, so it can only run after a rescan has
    // filled the boxes.
    if (firstTick)
    {
        restoreSavedSelections (allRoles);
        firstTick = false;
    }
    // Runs on every poll, because the sync source may change without any selector change.
    noteSyncRoles();
    noteLiveRoles();
}

void MidiDev::rescanDevices (MidiDirection direction)
{
    const auto devices = backend->getAvailableDevices (direction);
    auto& list = entries (direction);
    // An unchanged list leaves the entries, the ports and the combo boxes exactly as they are.
    if (! deviceListDiffers (list, devices))
        return;

    // The vanished entries leave with the old list, when the new one
    // replaces it; until then every index still names its own entry.
    dropVanishedDevices (direction, devices);

    EntryList newList;
    for (const auto& device : devices)
    {
        // Reuses the entry of an unchanged device, so its open port and the roles using it carry
        // over.
        MidiDeviceListEntry::Ptr reused;
        for (auto* entry : list)
            if (sameDevice (entry->info, device))
                reused = entry;
        newList.add (reused != nullptr ? reused : MidiDeviceListEntry::Ptr (new MidiDeviceListEntry (device)));
    }
    // selectorLock is always taken before sendLock, as openPort does when it is called under
    // selectorLock; the same order must be kept here.
    const juce::ScopedLock selectorsLocked (selectorLock);
    {
        // Each role's index moves with its device in the same step as the
        // list, so that no send reaches the device that took its old place.
        const juce::ScopedLock sendsLocked (sendLock);
        list.swapWith (newList);
        for (auto role : rolesOf (direction))
            followDevice (selector (role), list);
    }
    // The boxes are rebuilt outside sendLock. Their clear sends an async notification, which
    // reaches onSelectorChange with id 0.
    for (auto role : rolesOf (direction))
        rebuildSelector (selector (role), list);
}

void MidiDev::reopenIfUnreached (MidiPortRole role)
{
    const juce::ScopedLock sl (selectorLock);
    const auto direction = directionOf (role);
    auto& sel = selector (role);
    const int index = sel.portIndex.load();
    auto* entry = entries (direction).getObjectPointer (index);
    if (entry == nullptr)
        return;
    // A role with no device (index -1 gives no entry) or a port that was never opened counts as
    // reached.
    const bool reached = direction == MidiDirection::input ? entry->input == nullptr || entry->input->reachesDevice()
                                                           : entry->output == nullptr || entry->output->reachesDevice();
    if (reached)
        return;

    // The device went away and came back under the same name (or its
    // server restarted) between two polls: it is a new device to us. It may
    // also be going away right now, or be listed before it accepts a
    // connection; then it is lost quietly, as a vanished device is.
    closePort (direction, index);
    if (openPort (direction, index, role, OpenFailure::quiet))
    {
        afterOpen (role);
        return;
    }
    // The role is cleared but the saved name is kept: the async notification arrives with id 0 and
    // an empty portName, so onSelectorChange does nothing and never calls rememberSelection.
    sel.portName.clear();
    sel.portIndex = -1;
    sel.comboBox.setSelectedId (0, juce::sendNotificationAsync);
}

void MidiDev::reopenAwaited (MidiPortRole role)
{
    const juce::ScopedLock sl (selectorLock);
    auto& sel = selector (role);
    if (! sel.awaitingServer)
        return;
    const auto& saved = midiPortDeviceNames[static_cast<size_t> (role)];
    // Matched by name only. itemNames holds one slot per entry, so the position found is the entry
    // index.
    const int index = positionOf (sel.itemNames, saved);
    // Listed before it accepts a connection, or already gone again: the
    // next poll tries again.
    if (index < 0 || ! openPort (directionOf (role), index, role, OpenFailure::quiet))
        return;
    sel.awaitingServer = false;
    sel.portName = saved;
    sel.portIndex = index;
    // Set without a notification: the port is already open and the saved name already names this
    // choice.
    sel.comboBox.setSelectedId (index + 1, juce::dontSendNotification);
    afterOpen (role);
}

void MidiDev::followDevice (MidiPortSelector& sel, const EntryList& list)
{
    int found = -1;
    // Follows the device by name, first match. Example: the chosen device was at 2 and a new
    // device is listed before it, so portIndex becomes 3. If the name is gone, the role is
    // cleared.
    for (int j = 0; j < list.size() && found < 0; ++j)
        if (list.getUnchecked (j)->info.name == sel.portName)
            found = j;

    if (found < 0 || sel.portName.isEmpty())
        sel.portName.clear();
    sel.portIndex = sel.portName.isEmpty() ? -1 : found;
}

void MidiDev::dropVanishedDevices (MidiDirection direction, const juce::Array<juce::MidiDeviceInfo>& devices)
{
    auto& list = entries (direction);
    for (int i = list.size(); --i >= 0;)
    {
        const auto& info = list.getUnchecked (i)->info;
        const bool present = std::any_of (devices.begin(), devices.end(),
                                          [&] (const juce::MidiDeviceInfo& d) { return sameDevice (d, info); });
        if (present)
            continue;
        // Asked before followDevice runs, while portIndex still names this entry, so the roles
        // that used the device are marked to await their server.
        if (backend->wentWithServer (info))
            for (auto role : rolesOf (direction))
                if (selector (role).portIndex.load() == i)
                    selector (role).awaitingServer = true;
        // A vanished device is closed without any silence.
        closePort (direction, i);
    }
}

void MidiDev::rebuildSelector (MidiPortSelector& sel, const EntryList& list)
{
    sel.comboBox.clear (juce::sendNotificationAsync);
    sel.itemNames.clear();
    for (int j = 0; j < list.size(); ++j)
    {
        const auto& name = list.getUnchecked (j)->info.name;
        // A nameless device gets no item but still takes a slot in itemNames, so item ids stay at
        // entry index + 1.
        if (name.isNotEmpty())
            sel.comboBox.addItem (name, j + 1);
        sel.itemNames.push_back (name);
    }
    // The Disconnect id is one past the last device, so in onSelectorChange its chosen index falls
    // outside itemNames and the choice only closes the current port.
    sel.comboBox.addItem (disconnectItemText, list.size() + 1);
}

void MidiDev::onSelectorChange (MidiPortRole role, MidiDirection direction)
{
    const juce::ScopedLock sl (selectorLock);
    auto& sel = selector (role);
    const int id = sel.comboBox.getSelectedId();

    // Id 0 means nothing is selected, as after rebuildSelector's clear. The box is pointed back at
    // the current device's new position without reopening; the async notification that follows
    // then takes the same-device branch below.
    if (id == 0)
    {
        const int k = sel.portName.isEmpty() ? -1 : positionOf (sel.itemNames, sel.portName);
        if (k >= 0)
        {
            sel.comboBox.setSelectedId (k + 1, juce::sendNotificationAsync);
            sel.portIndex = k;
        }
        return;
    }

    // Found by name, so the position stays right after the list has been rebuilt.
    const int current = positionOf (sel.itemNames, sel.portName);
    const int chosen = id - 1;
    const bool deviceChosen = chosen < static_cast<int> (sel.itemNames.size());

    // Choosing the device that is already open only saves the choice.
    if (deviceChosen && sel.itemNames[static_cast<size_t> (chosen)] == sel.portName)
    {
        rememberSelection (role);
        return;
    }
    // A choice made by the user ends any wait for a server's device.
    sel.awaitingServer = false;

    // The old port is closed even when the new open then fails, so the role never keeps its
    // previous device.
    if (current >= 0)
    {
        silenceBeforeClose (role);
        closePort (direction, current);
    }

    // openPort also fails, without an alert, when the entry's port is already open, for example
    // for another role of the same direction; the role is then cleared.
    if (deviceChosen && openPort (direction, chosen, role))
    {
        sel.portName = sel.itemNames[static_cast<size_t> (chosen)];
        sel.portIndex = chosen;
        afterOpen (role);
    }
    else
    {
        sel.portName.clear();
        sel.portIndex = -1;
        sel.comboBox.setSelectedId (0, juce::sendNotificationAsync);
    }
    // The saved name is empty after a failed open or after Disconnect.
    rememberSelection (role);
}

void MidiDev::silenceBeforeClose (MidiPortRole role)
{
    // The instrument is sent a panic while it can still be reached, before its port closes.
    if (role == MidiPortRole::InstrumentOut)
        panic();
}

void MidiDev::afterOpen (MidiPortRole role)
{
    if (role == MidiPortRole::ControllerOut)
    {
        // The set-up may reset the device: the refresh is asked for after it.
        initialiseController();
        requestFullLedRefresh();
        renderLeds();
    }
    else if (role == MidiPortRole::InstrumentOut)
    {
        // Every track's channel settings go to the newly opened instrument.
        for (std::uint8_t track = 0; track < numTracks; ++track)
            sendChannelSettings (track, true);
    }
}

bool MidiDev::openPort (MidiDirection direction, int index, MidiPortRole role, OpenFailure onFailure)
{
    auto* entry = entries (direction).getObjectPointer (index);
    if (entry == nullptr)
        return false;
    const auto label = juce::String (midiPortRoleNames[static_cast<size_t> (role)]);

    if (direction == MidiDirection::input)
    {
        if (entry->input != nullptr)
            return false;
        // This object is the sink: the backend's input thread calls handleIncomingMidiMessage on
        // it.
        auto port = backend->openInput (entry->info, label, *this);
        if (port == nullptr)
        {
            if (onFailure == OpenFailure::alert)
                showAlert ("Error", "MIDI input device open error.\n  " + entry->info.name);
            return false;
        }
        port->start();
        entry->input = std::move (port);
        return true;
    }

    if (entry->output != nullptr)
        return false;
    auto port = backend->openOutput (entry->info, label);
    if (port == nullptr)
    {
        if (onFailure == OpenFailure::alert)
            showAlert ("Error", "MIDI output device open error.\n  " + entry->info.name);
        return false;
    }
    // The open runs outside sendLock. Only storing the port and the never-wait flag happen under
    // it, so a sender sees either no port or a ready one.
    const juce::ScopedLock sl (sendLock);
    entry->output = std::move (port);
    noteOpenOutputs();
    return true;
}

void MidiDev::closePort (MidiDirection direction, int index)
{
    auto* entry = entries (direction).getObjectPointer (index);
    if (entry == nullptr)
        return;

    if (direction == MidiDirection::input)
    {
        if (entry->input != nullptr)
            entry->input->stop();
        entry->input.reset();
        return;
    }

    std::unique_ptr<MidiOutputPort> closing;
    {
        const juce::ScopedLock sl (sendLock);
        // The port is moved out under the lock but destroyed at the end of the function, after the
        // lock is released.
        closing = std::move (entry->output);
        noteOpenOutputs();
    }
}

void MidiDev::openSavedInputs()
{
    rescanDevices (MidiDirection::input);
    restoreSavedSelections (playedInputRoles);
}

void MidiDev::restoreSavedSelections (std::span<const MidiPortRole> roles)
{
    for (const auto role : roles)
    {
        const auto r = static_cast<size_t> (role);
        const auto& saved = midiPortDeviceNames[r];
        if (saved.isEmpty())
            continue;
        auto& box = selectors[r].comboBox;
        // Compares item texts, so only a saved device that is listed now is opened.
        // sendNotificationSync runs onSelectorChange at once, which opens the port before the next
        // role is handled.
        for (int i = 0; i < box.getNumItems(); ++i)
        {
            if (box.getItemText (i) == saved)
            {
                box.setSelectedId (box.getItemId (i), juce::sendNotificationSync);
                break;
            }
        }
    }
}

void MidiDev::rememberSelection (MidiPortRole role)
{
    // Saves the role's current name, empty when it has none, and tells the ports at once.
    midiPortDeviceNames[static_cast<size_t> (role)] = selector (role).portName;
    noteSyncRoles();
    noteLiveRoles();
}

bool MidiDev::sendToPort (int index, const juce::MidiMessage& message, double time)
{
    // Held through the send, so the entry and its port cannot be replaced while the send is in
    // progress.
    const juce::ScopedLock sl (sendLock);
    auto* entry = outputEntries.getObjectPointer (index);
    if (entry == nullptr || entry->output == nullptr)
        return false;
    return entry->output->send (message, time);
}

void MidiDev::noteOpenOutputs()
{
    // Closed outputs do not count. With no open output at all, all_of gives true.
    openOutputsNeverWait = std::all_of (outputEntries.begin(), outputEntries.end(), [] (const auto* entry)
                                        { return entry->output == nullptr || entry->output->sendNeverWaits(); });
}

void MidiDev::sendToController (const juce::MidiMessage& message, double time)
{
    // An index of -1 finds no entry, so nothing is sent.
    sendToPort (getPortIndex (MidiPortRole::ControllerOut), message, time);
}

bool MidiDev::sendToInstrument (const juce::MidiMessage& message, double time)
{
    return sendToPort (getPortIndex (MidiPortRole::InstrumentOut), message, time);
}

void MidiDev::sendClock (const juce::MidiMessage& message, double time)
{
    const int sync = getPortIndex (MidiPortRole::SyncOut);
    // Without a sync output, the clock goes to the instrument output.
    sendToPort (sync != -1 ? sync : getPortIndex (MidiPortRole::InstrumentOut), message, time);
}

std::array<int, 2> MidiDev::sequencerOutputIndices() const
{
    const int instrument = getPortIndex (MidiPortRole::InstrumentOut);
    const int sync = getPortIndex (MidiPortRole::SyncOut);
    // When both roles use the same output, it is listed once, so withdraw reaches it once.
    return { instrument, sync != instrument ? sync : -1 };
}

void MidiDev::withdraw (double time, const MidiWithdrawal& what)
{
    const juce::ScopedLock sl (sendLock);
    for (const int index : sequencerOutputIndices())
        if (auto* entry = outputEntries.getObjectPointer (index); entry != nullptr && entry->output != nullptr)
            entry->output->withdraw (time, what);
}

void MidiDev::silenceInstrumentOut()
{
    const int index = getPortIndex (MidiPortRole::InstrumentOut);
    if (index == -1)
        return;
    // Every message goes out now; a failed send is ignored.
    for (const auto& message : channelSilence)
        sendToPort (index, juce::MidiMessage (message.data(), static_cast<int> (message.size())));
}

bool MidiDev::silenceForGood (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    // Retries every millisecond rather than blocking, so a sender that holds the lock cannot keep
    // the exit waiting past the deadline.
    while (! sendLock.tryEnter())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::Thread::sleep (1);
    }
    bool silenced = true;
    for (auto* entry : outputEntries)
        if (entry->output != nullptr)
            silenced = entry->output->silenceForGood (timeoutMs) && silenced;
    return silenced;
}

// Clock, transport and song position from the sync input go to the clock
// follower at once, on the input thread, with the time they were heard;
// the same messages from any other input are ignored as before.
bool MidiDev::followSyncMessage (const juce::String& sourceName, const juce::MidiMessage& message)
{
    const auto* bytes = message.getRawData();
    const int size = message.getRawDataSize();
    // Only the song position pointer and status bytes from timing clock upward are candidates;
    // anything else falls through to the queue.
    if (size < 1 || (bytes[0] != midistatus::songPositionPointer && bytes[0] < midistatus::timingClock))
        return false;
    {
        // The spin lock is held only for the name comparison on the input thread; noteSyncRoles
        // writes the name under the same lock.
        const juce::SpinLock::ScopedLockType sl (syncInputNameLock);
        if (syncInputName.isEmpty() || sourceName != syncInputName)
            return false;
    }
    // Passes the timestamp the backend gave the message, the time it was heard.
    followMidiClockMessage (bytes, size, message.getTimeStamp());
    return true;
}

void MidiDev::noteLiveRoles()
{
    const int controller = getPortIndex (MidiPortRole::ControllerIn);
    const int keyboard = getPortIndex (MidiPortRole::KeyboardIn);
    // Each open input learns its role from its index: controller, keyboard or none.
    for (int i = 0; i < inputEntries.size(); ++i)
        if (auto& input = inputEntries.getObjectPointerUnchecked (i)->input)
            input->setLiveSource (i == controller ? LiveSource::controller
                                                  : i == keyboard ? LiveSource::keyboard : LiveSource::none);
    // Every other open output is told it carries no live notes, so at most the instrument's output
    // carries them.
    const juce::ScopedLock sl (sendLock);
    const int instrument = getPortIndex (MidiPortRole::InstrumentOut);
    for (int i = 0; i < outputEntries.size(); ++i)
        if (auto& output = outputEntries.getObjectPointerUnchecked (i)->output; output != nullptr && i != instrument)
            output->setCarriesLiveNotes (false);
    if (auto* entry = outputEntries.getObjectPointer (instrument); entry != nullptr && entry->output != nullptr)
        entry->output->setCarriesLiveNotes (true);
}

void MidiDev::noteSyncRoles()
{
    {
        const juce::SpinLock::ScopedLockType sl (syncInputNameLock);
        // Copied under the spin lock, because input threads read it in followSyncMessage.
        syncInputName = selector (MidiPortRole::SyncIn).portName;
    }
    // A Stop on the followed clock's input takes back the notes and clocks
    // queued on the sequencer's outputs for after it as soon as it is heard.
    const int syncIndex = getPortIndex (MidiPortRole::SyncIn);
    const bool following = syncSource.load (std::memory_order_relaxed) == syncMidiClock;
    // Only the sync input's port takes back on a Stop, and only while the MIDI clock is being
    // followed.
    for (int i = 0; i < inputEntries.size(); ++i)
        if (auto& input = inputEntries.getObjectPointerUnchecked (i)->input)
            input->setStopTakesBack (following && i == syncIndex);
    const juce::ScopedLock sl (sendLock);
    const auto sequencerOutputs = sequencerOutputIndices();
    // Only the outputs the sequencer plays and sends its clock on are taken back by a Stop.
    for (int i = 0; i < outputEntries.size(); ++i)
        if (auto& output = outputEntries.getObjectPointerUnchecked (i)->output)
            output->setTakenBackByStop (std::find (sequencerOutputs.begin(), sequencerOutputs.end(), i) != sequencerOutputs.end());
}

void MidiDev::handleIncomingMidiMessage (const juce::String& sourceName, const juce::MidiMessage& message)
{
    // A message without a mark is handled with a default-constructed LiveMark.
    handleIncomingMidiMessage (sourceName, message, {});
}

void MidiDev::handleIncomingMidiMessage (const juce::String& sourceName, const juce::MidiMessage& message,
                                         const LiveMark& mark)
{
    // Sync messages from the sync input skip the queue and never reach onInputBatch.
    if (followSyncMessage (sourceName, message))
        return;
    {
        const juce::ScopedLock sl (queueLock);
        pendingMessages.push_back ({ sourceName, message, mark });
    }
    // Messages queued before the update runs are all drained by that one handleAsyncUpdate.
    triggerAsyncUpdate();
}

// Each run of messages from one device goes out as one batch under that
// device's name, in arrival order: a keyboard's note-off queued beside
// controller messages must not be read as a pad.
void MidiDev::handleAsyncUpdate()
{
    std::vector<QueuedMessage> queued;
    {
        const juce::ScopedLock sl (queueLock);
        // Swapping keeps queueLock held only briefly, so input threads can keep queuing while the
        // batches are handled.
        queued.swap (pendingMessages);
    }
    for (auto first = queued.begin(); first != queued.end();)
    {
        juce::Array<juce::MidiMessage> batch;
        std::vector<LiveMark> marks;
        auto next = first;
        // Example: the queue A, A, B, A gives three batches in order: A with two messages, then B,
        // then A.
        for (; next != queued.end() && next->sourceName == first->sourceName; ++next)
        {
            batch.add (next->message);
            marks.push_back (next->mark);
        }
        onInputBatch (batch, marks, first->sourceName);
        // Each mark is reported as handled only after its batch has been handed on.
        for (const auto& mark : marks)
            noteLiveInputHandled (mark);
        first = next;
    }
    // The audio cycle judges the next key presses by the state they left.
    publishLiveKeys();
}
