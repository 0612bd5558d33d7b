/*
 * Sends each track's notes and channel messages to where the track is routed: the test sound, the
 * MIDI out (which falls back to the test sound when a send fails), or a plug-in slot. For a loaded
 * plug-in, volume and program changes become pending words the slot picks up. Volume and program
 * are sent again only when they differ from what was last sent, unless forced, as after a routing
 * change. Notes switched off outside the scale are remembered for audition.
 */
#include "engine/OutputRouting.h"

#include "engine/Host.h"
#include "engine/Scales.h"
#include "engine/SequenceData.h"

namespace
{
constexpr std::uint8_t noteOn = 0x90;
constexpr std::uint8_t controlChange = 0xB0;
constexpr std::uint8_t programChange = 0xC0;
constexpr std::uint8_t channelVolumeController = 7;

// System messages (status 0xF0 to 0xFF) carry no channel nibble, so sendToDestination leaves their
// status byte as it is.
bool isChannelMessage (std::uint8_t status) { return (status & 0xF0) != 0xF0; }

void deliverToPlugin (int slot, const OutMessage& message)
{
    auto& h = host();
    // With no plug-in loaded in the slot, the message sounds on the test sound instead.
    if (! h.isPluginLoaded (slot))
    {
        h.sendToTestSound (message);
        return;
    }

    const std::uint8_t status = message.bytes[0];
    const std::uint8_t channel = status & 0x0F;
    // Volume (controller 7) and program go to the slot as a pending word. For example, channel 2
    // at volume 100 gives (2 + 16) * 256 + 100 = 4708. Every other message goes straight to the
    // plug-in.
    if ((status & 0xF0) == controlChange && message.bytes[1] == channelVolumeController)
        h.setPluginPendingVolume (slot, pendingValueWord (channel, message.bytes[2]));
    else if ((status & 0xF0) == programChange)
        h.setPluginPendingProgram (slot, pendingValueWord (channel, message.bytes[1]));
    else
        h.sendToPlugin (slot, message);
}

// Ends the notes on the destination a track is leaving; destinationNone and unknown values do
// nothing.
void silenceDestination (int destination)
{
    auto& h = host();
    if (destination == destinationTestSound)
        h.requestAllNotesOff (testSoundSource);
    else if (destination == destinationMidiOut)
        h.silenceInstrumentOut();
    else if (destination >= destinationPlugin1 && destination <= destinationPlugin4)
        h.requestAllNotesOff (destination - destinationPlugin1);
}

void sendVolumeAndProgram (std::uint8_t track, std::uint8_t channel, bool force)
{
    // sentVolume and sentProgram record what went out per channel, so an unforced call sends only
    // values that changed.
    if (force || sentVolume[channel] != channelVolume[channel])
    {
        sendToTrack (track, channel, controlChange, channelVolumeController, channelVolume[channel]);
        sentVolume[channel] = channelVolume[channel];
    }
    if (force || sentProgram[channel] != channelProgram[channel])
    {
        // The 0 given as data2 is not sent, because sendToDestination builds a program change as a
        // two-byte message.
        sendToTrack (track, channel, programChange, channelProgram[channel], 0);
        sentProgram[channel] = channelProgram[channel];
    }
}
} // namespace

std::atomic<std::uint8_t> lastNote { none };

void rememberSwitchedOffNote (std::uint8_t note)
{
    if (note > 127)
        return;
    // Adding pitchClasses keeps the dividend non-negative for a note below the root, so the
    // remainder is a pitch class.
    const int pitchClass = (note - root.load (std::memory_order_relaxed) + pitchClasses) % pitchClasses;
    if (! inScale (scale.load (std::memory_order_relaxed), pitchClass))
        lastNote.store (note, std::memory_order_relaxed);
}

void sendToTrack (std::uint8_t track, std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    if (track >= numTracks)
        return;
    sendToDestination (routing[track].load (std::memory_order_relaxed), channel, status, data1, data2);
}

void sendToDestination (int destination, std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    // A first data byte of none stands for no note, and nothing is sent.
    if (data1 == none)
        return;

    if (isChannelMessage (status))
        status = static_cast<std::uint8_t> ((status & 0xF0) | (channel & 0x0F));

    const bool isProgram = (status & 0xF0) == programChange;
    const auto message = makeMessage (status, data1, isProgram ? 0 : data2, isProgram ? 2 : 3);

    auto& h = host();
    if (destination == destinationTestSound)
        h.sendToTestSound (message);
    else if (destination == destinationMidiOut)
    {
        if (! h.sendToInstrument (message))
            h.sendToTestSound (message);
    }
    else if (destination >= destinationPlugin1 && destination <= destinationPlugin4)
        deliverToPlugin (destination - destinationPlugin1, message);
}

void startNote (std::uint8_t note, std::uint8_t velocity, std::uint8_t track)
{
    if (note == none || track >= numTracks)
        return;
    sendToTrack (track, trackChannel[track], noteOn, note, velocity);
    // Velocity 0 is the note-off that playback and releaseTrackNotes send, so it marks the note as
    // switched off.
    if (velocity == 0)
        rememberSwitchedOffNote (note);
}

void sendChannelSettings (std::uint8_t track, bool force)
{
    if (track >= numTracks)
        return;
    sendVolumeAndProgram (track, trackChannel[track] & 0x0F, force);
}

void panic()
{
    auto& h = host();
    // Every destination is silenced, not only those that tracks are routed to now.
    for (int slot = 0; slot < numPluginSlots; ++slot)
        h.requestAllNotesOff (slot);
    h.requestAllNotesOff (testSoundSource);
    h.silenceInstrumentOut();
}

void changeRouting (std::uint8_t track, int destination)
{
    if (track >= numTracks || destination < destinationNone || destination > destinationPlugin4)
        return;
    // The old destination is silenced before the switch, because later note-offs would go to the
    // new one. Volume and program are then forced so the new destination starts with the channel's
    // settings.
    silenceDestination (routing[track].load (std::memory_order_relaxed));
    routing[track].store (destination, std::memory_order_relaxed);
    sendVolumeAndProgram (track, trackChannel[track] & 0x0F, true);
}
