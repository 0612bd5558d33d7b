/*
 * Gives output ports a default end-of-program silence: every channelSilence message is sent now,
 * and the timeout is unused.
 */
#include "midi/MidiBackend.h"

#include "midi/ChannelSilence.h"

bool MidiOutputPort::silenceForGood (int)
{
    bool sent = true;
    for (const auto& message : channelSilence)
        sent = send (juce::MidiMessage (message.data(), static_cast<int> (message.size())), -1.0) && sent;
    return sent;
}
