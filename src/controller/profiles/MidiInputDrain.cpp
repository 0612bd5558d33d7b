#include "controller/profiles/ControllerProfiles.h"
#include "controller/input/LiveKeys.h"
#include "controller/input/PadInput.h"
#include "controller/leds/LedFeedback.h"
#include "engine/Host.h"
#include "engine/OutputRouting.h"
#include "engine/ScriptEvents.h"
#include "engine/SequenceData.h"
#include "files/SongLibrary.h"
#include "files/SongSession.h"

namespace
{
// A plug-in's MIDI collector takes keyboard messages stamped this late.
constexpr double pluginMessageTime = 0.001;

struct ShortMessage
{
    std::uint8_t status, data1, data2;
};

ShortMessage shortForm (const MidiInputMessage& m)
{
    return { m.data[0], m.size > 1 ? m.data[1] : std::uint8_t { 0 }, m.size > 2 ? m.data[2] : std::uint8_t { 0 } };
}

// A whole channel message of three bytes: a status byte and two data bytes.
bool isThreeByteMessage (const MidiInputMessage& m)
{
    return m.size == 3 && m.data[0] >= 0x80 && m.data[0] < 0xF0 && m.data[1] < 0x80 && m.data[2] < 0x80;
}

void raiseMidiInEvent (std::uint32_t code, const MidiInputMessage& m, std::vector<std::uint8_t>& bytes)
{
    bytes.assign (m.data, m.data + m.size);
    const ShortMessage s = shortForm (m);
    host().raiseScriptEvent (code, s.status * 65536 + s.data1 * 256 + s.data2);
}

void controllerMessage (const MidiInputMessage& m)
{
    if (controllerType.load (std::memory_order_relaxed) == ScriptControlled)
    {
        if (host().isScriptEventRegistered (E_MIDIIN_CTRL))
            raiseMidiInEvent (E_MIDIIN_CTRL, m, controllerInputBytes);
        return;
    }
    if (! isThreeByteMessage (m))
        return;
    DecodedPad decoded {};
    if (decodeControllerMessage (m.data[0], m.data[1], m.data[2], decoded) && decoded.pad < numPads)
        padEvent (decoded.pad, 255, decoded.event);
}

void passToPlugin (const MidiInputMessage& m)
{
    const int destination = routing[actvTrk].load (std::memory_order_relaxed);
    if (destination < destinationPlugin1 || destination > destinationPlugin4)
        return;
    OutMessage out = m.size <= 3 ? makeMessage (m.data[0], m.size > 1 ? m.data[1] : 0, m.size > 2 ? m.data[2] : 0,
                                                static_cast<std::uint8_t> (m.size))
                                 : makeSysex (m.data, static_cast<std::uint32_t> (m.size));
    out.time = pluginMessageTime;
    host().sendToPlugin (destination - destinationPlugin1, out);
}

// A program change n on "Song Select Channel" opens set-list entry n + 1
// (queued while playing); a number beyond the list is ignored.
bool selectsSong (const MidiInputMessage& m)
{
    const int channel = songSelectChannel.load (std::memory_order_relaxed);
    if (channel == 0 || m.size != 2 || m.data[0] != 0xC0 + (channel - 1) || m.data[1] >= 0x80)
        return false;
    selectSetlistEntry (m.data[1]);
    renderLeds();
    return true;
}

void keyboardMessage (const MidiInputMessage& m)
{
    if (selectsSong (m))
        return;
    if (host().isScriptEventRegistered (E_MIDIIN_EXT))
    {
        raiseMidiInEvent (E_MIDIIN_EXT, m, keyboardInputBytes);
        return;
    }

    const int kind = m.data[0] & 0xF0;
    const bool note = isThreeByteMessage (m) && (kind == 0x90 || kind == 0x80);
    if (! note)
    {
        passToPlugin (m);
        return;
    }
    const int event = kind == 0x90 && m.data[2] != 0 ? Press : Release;
    padEvent (255, m.data[1], event);
}
} // namespace

void handleMidiInput (const MidiInputMessage* messages, int count, MidiInputSource source)
{
    if (messages == nullptr)
        return;
    // A switch the tick made is taken up first, so that the pads act on the
    // song that plays and what they held of the old one ends in it.
    collectSongSwitch();
    for (int i = 0; i < count; ++i)
    {
        const MidiInputMessage& m = messages[i];
        if (m.data == nullptr || m.size <= 0)
            continue;
        const SoundedInCycleScope sounded (m.soundedInCycle);
        if (source == MidiInputSource::Controller)
            controllerMessage (m);
        else
            keyboardMessage (m);
    }
}
