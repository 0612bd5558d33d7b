/*
 * Implements the velka methods that act like the pads and the transport: playing a key or a note,
 * toggling playback, cueing positions, switching the active track and block, and sending raw MIDI
 * bytes. The helpers cancel any pad editing before the track or block changes, and redraw the LEDs
 * afterwards. Most methods return the resulting state, so a call that changes nothing reads it.
 */
#include "script/VelkaClass.h"

#include "app/MainComponent.h"
#include "controller/profiles/ControllerProfiles.h"
#include "controller/leds/LedFeedback.h"
#include "controller/input/PadInput.h"
#include "controller/entry/StepEntry.h"
#include "engine/Host.h"
#include "engine/Playback.h"
#include "engine/SequenceData.h"
#include "script/ScriptArguments.h"

#include <vector>

using namespace ScriptArguments;

namespace
{
// Leaves what the pads were editing: outside Main mode back to Main mode; in
// Main mode the preview stops and the selection and key notes are let go.
void cancelEditing()
{
    if (mode != MainMode)
    {
        setMode (MainMode);
        return;
    }
    stopStepPreview();
    clearSelection();
    editState = Idle;
    releaseKeyPadNotes();
}

void switchToTrack (std::uint8_t track)
{
    cancelEditing();
    // The marker is cleared while actvTrk still names the old track.
    clearPositionMarker (actvTrk);
    actvTrk = track;
    refreshStepPads();
    renderLeds();
}

void switchToBlock (int block)
{
    const std::uint8_t track = actvTrk;
    // A block past the track's count, or the block already shown, is ignored without cancelling
    // the edit.
    if (block >= trackProps[track].Blocks || block == currentBlock[track])
        return;
    cancelEditing();
    currentBlock[track] = static_cast<std::uint8_t> (block);
    renderLeds();
}

// The low eight bits of a number, or of each element of an array.
void gatherBytes (const juce::var& value, std::vector<std::uint8_t>& bytes)
{
    if (auto* items = value.getArray())
    {
        for (const auto& item : *items)
            bytes.push_back (static_cast<std::uint8_t> (toInt (item) & 0xFF));
        return;
    }
    bytes.push_back (static_cast<std::uint8_t> (toInt (value) & 0xFF));
}

bool sendToControllerOut (const std::uint8_t* data, int size)
{
    auto* main = MainComponent::getInstance();
    auto* midiDev = main != nullptr ? main->getMidiDev() : nullptr;
    return midiDev != nullptr
        && midiDev->sendToPort (midiDev->getPortIndex (MidiPortRole::ControllerOut), juce::MidiMessage (data, size));
}

bool sendToInstrumentOut (const std::uint8_t* data, int size)
{
    // Up to three bytes go out as a short message, with any missing data byte sent as 0. Longer
    // runs go out as one system exclusive message.
    const auto message = size <= 3 ? makeMessage (data[0], size > 1 ? data[1] : 0, size > 2 ? data[2] : 0, static_cast<std::uint8_t> (size))
                                   : makeSysex (data, static_cast<std::uint32_t> (size));
    return host().sendToInstrument (message);
}
} // namespace

namespace VelkaMethods
{
juce::var playKeyboard (const Args& a)
{
    const int key = intArg (a, 0, 255);
    const int note = intArg (a, 1, 255);
    const bool on = intArg (a, 2, 0) != 0;

    // Key and note both default to 255, so a missing argument counts as absent. When both are
    // valid, the key is used and the note is ignored.
    const bool keyNamed = key >= 0 && key < numKeys;
    const bool noteGiven = note >= 0 && note <= 127;
    if (! keyNamed && ! noteGiven)
        return juce::var::undefined();

    padEvent (keyNamed ? keyPad (key) : none,
              keyNamed ? none : static_cast<std::uint8_t> (note),
              on ? Press : Release);
    return on ? 1 : 0;
}

juce::var playback (const Args& a)
{
    if (intArg (a, 0, 0) != 0)
    {
        togglePlay();
        renderLeds();
    }
    // The playing state after any toggle.
    return playing.load();
}

juce::var playPos (const Args& a)
{
    // Argument t is the position for track t. A position outside the track's blocks, or on a
    // skipped step, is left uncued.
    for (int t = 0; t < numTracks && t < a.numArguments; ++t)
    {
        const auto track = static_cast<std::uint8_t> (t);
        const int pos = toInt (a.arguments[t]);
        if (pos < 0 || pos >= stepsPerBlock * trackProps[track].Blocks
            || getStepStatus (track, static_cast<std::uint8_t> (pos)) == StepStatus::Skip)
            continue;
        cueStep (static_cast<std::uint8_t> (pos), track);
    }

    juce::Array<juce::var> positions;
    // The reply holds every track's play step, not only the tracks cued above.
    for (const auto& step : playStep)
        positions.add (static_cast<int> (step.load()));
    return positions;
}

juce::var trkBlk (const Args& a)
{
    const int track = intArg (a, 0, -1);
    if (track >= 0 && track < numTracks && track != actvTrk)
        switchToTrack (static_cast<std::uint8_t> (track));

    // The block is chosen on the track that is active after any switch above.
    if (has (a, 1))
        if (const int block = toInt (a.arguments[1]); block >= 0)
            switchToBlock (block);

    const std::uint8_t current = actvTrk;
    // Track and block are packed as tens and units. For example, track 2 in block 3 gives 23.
    return 10 * current + currentBlock[current];
}

juce::var midiOut (const Args& a)
{
    const auto target = textArg (a, 0, {});
    const bool toController = target == "Ctrl";
    if (! toController && target != "Play")
        return 0;
    // Bytes go to the controller port only while the controller type is ScriptControlled.
    if (toController && controllerType.load() != ScriptControlled)
        return 0;

    std::vector<std::uint8_t> bytes;
    for (int i = 1; i < a.numArguments; ++i)
        gatherBytes (a.arguments[i], bytes);

    const int length = static_cast<int> (bytes.size() % 256);
    if (length == 0)
        return 0;

    const bool sent = toController ? sendToControllerOut (bytes.data(), length)
                                   : sendToInstrumentOut (bytes.data(), length);
    // On success, returns the number of bytes gathered; otherwise 0.
    return sent ? static_cast<int> (bytes.size()) : 0;
}
} // namespace VelkaMethods
