#include "controller/input/LiveKeys.h"

#include "controller/entry/StepEntry.h"
#include "controller/profiles/ControllerProfiles.h"
#include "engine/Host.h"
#include "engine/OutputRouting.h"
#include "engine/ScriptEvents.h"

#include <algorithm>

namespace
{
constexpr std::uint8_t noteOnStatus = 0x90;
constexpr std::uint8_t noteOffStatus = 0x80;

std::array<std::uint64_t, liveInputPlaces> handledSequence {};
bool soundedInCycle = false;

// A message that presses or releases a key: the key's place in the table of
// its input role, and the note a press sounds (255 none).
struct KeyMessage
{
    bool valid = false;
    bool press = false;
    std::uint8_t key = 0;
    std::uint8_t note = none;
};

bool isThreeByteChannelMessage (const std::uint8_t* bytes, std::size_t size)
{
    return size == 3 && bytes[0] >= 0x80 && bytes[0] < 0xF0 && bytes[1] < 0x80 && bytes[2] < 0x80;
}

// As the message thread reads them: any note-on or note-off of the
// keyboard, a controller message its type decodes into a pad.
KeyMessage keyMessageOf (LiveSource source, const std::uint8_t* bytes, std::size_t size, const LiveKeySnapshot* snapshot)
{
    if (! isThreeByteChannelMessage (bytes, size))
        return {};
    if (source == LiveSource::keyboard)
    {
        const int kind = bytes[0] & 0xF0;
        if (kind != noteOnStatus && kind != noteOffStatus)
            return {};
        return { true, kind == noteOnStatus && bytes[2] != 0, bytes[1], bytes[1] };
    }
    DecodedPad decoded {};
    if (snapshot == nullptr
        || ! decodePadMessage (snapshot->controllerType, snapshot->inputMap.data(), bytes[0], bytes[1], bytes[2], decoded)
        || decoded.pad >= numPads)
        return {};
    return { true, decoded.event == Press, decoded.pad, snapshot->padNote[decoded.pad] };
}

std::array<std::uint8_t, 3> noteMessage (std::uint8_t channel, std::uint8_t note, std::uint8_t velocity)
{
    return { static_cast<std::uint8_t> (noteOnStatus | (channel & 0x0F)), note, velocity };
}
} // namespace

void LiveKeyBoard::publish (const LiveKeySnapshot& snapshot)
{
    const int last = latest.load();
    const int held = reading.load();
    int slot = 0;
    while (slot == last || slot == held)
        ++slot;
    slots[static_cast<std::size_t> (slot)] = snapshot;
    latest.store (slot);
}

const LiveKeySnapshot* LiveKeyBoard::read()
{
    for (;;)
    {
        const int slot = latest.load();
        if (slot < 0)
            return nullptr;
        reading.store (slot);
        // Published again before the writer could see the mark: take the
        // newer one, which the writer leaves alone from now on.
        if (latest.load() == slot)
            return &slots[static_cast<std::size_t> (slot)];
    }
}

namespace
{
// Initialised before anything runs: the process cycle never waits for a
// first-use guard.
constinit LiveKeyBoard board;
} // namespace

LiveKeyBoard& liveKeyBoard() { return board; }

void noteLiveInputHandled (const LiveMark& mark)
{
    if (mark.sequence != 0 && mark.place < liveInputPlaces)
        handledSequence[mark.place] = mark.sequence;
}

LiveKeySnapshot currentLiveKeys()
{
    LiveKeySnapshot s;
    s.handled = handledSequence;
    // A release with a chord recorded meanwhile makes the recorded step the
    // held one.
    s.settledByKeys = recordingStep == none;
    const std::uint8_t track = actvTrk.load (std::memory_order_relaxed);
    const bool plainKeys = coreReady.load (std::memory_order_acquire) != 0 && mode == MainMode && editState != StepsHeld
                           && entryArmed == 0 && routing[track].load (std::memory_order_relaxed) == destinationMidiOut;
    s.controllerType = controllerType.load (std::memory_order_relaxed);
    s.controllerSounds = plainKeys && s.controllerType != ScriptControlled;
    s.keyboardSounds = plainKeys && ! host().isScriptEventRegistered (E_MIDIIN_EXT);
    std::copy (std::begin (inputMap), std::end (inputMap), s.inputMap.begin());
    for (std::uint8_t pad = 0; pad < numPads; ++pad)
    {
        const std::uint8_t key = keyOfPad (pad);
        const std::uint8_t note = key == none ? none : keyNote[track][key];
        s.padNote[pad] = note < 128 ? note : none;
    }
    s.channel = trackChannel[track] & 0x0F;
    s.velocity = keyVelocity;
    return s;
}

void publishLiveKeys()
{
    liveKeyBoard().publish (currentLiveKeys());
}

bool messageSoundedInCycle() { return soundedInCycle; }

SoundedInCycleScope::SoundedInCycleScope (bool sounded) : outer (soundedInCycle) { soundedInCycle = sounded; }
SoundedInCycleScope::~SoundedInCycleScope() { soundedInCycle = outer; }

namespace
{
// The messages one judge may count.
constexpr int judgeCountBits = 40;
constinit std::atomic<std::uint64_t> judgesMade { 0 };
} // namespace

std::uint64_t LiveKeyJudge::countStart() { return judgesMade.fetch_add (1, std::memory_order_relaxed) << judgeCountBits; }

// Judged only when the snapshot has seen, of every input still read, every
// message the cycle left to the message thread, and either every message
// before this one or only presses and releases it sounded since, which
// change nothing it holds.
bool LiveKeyJudge::fresh() const
{
    if (snapshot == nullptr)
        return false;
    for (std::size_t p = 0; p < places.size(); ++p)
    {
        const auto& place = places[p];
        if (! place.seen || place.lastCounted == 0)
            continue;
        const auto handled = snapshot->handled[p];
        if (handled < place.lastUnmarked || (handled < place.lastCounted && ! snapshot->settledByKeys))
            return false;
    }
    return true;
}

LiveVerdict LiveKeyJudge::judge (std::size_t place, LiveSource source, const void* input, const std::uint8_t* bytes,
                                 std::size_t size, const void* output, bool roomForPress)
{
    LiveVerdict verdict = judgeCounted (source, input, bytes, size, output, roomForPress);
    if (verdict.mark.sequence == 0)
        return verdict;
    verdict.mark.place = static_cast<std::uint8_t> (place);
    auto& p = places[place];
    p.lastCounted = verdict.mark.sequence;
    if (! verdict.mark.sounded)
        p.lastUnmarked = verdict.mark.sequence;
    return verdict;
}

LiveVerdict LiveKeyJudge::judgeCounted (LiveSource source, const void* input, const std::uint8_t* bytes, std::size_t size,
                                        const void* output, bool roomForPress)
{
    LiveVerdict verdict;
    // System messages other than exclusive ones are not counted: the clock
    // follower takes them on the input thread.
    if (source == LiveSource::none || size == 0 || bytes[0] > 0xF0)
        return verdict;
    verdict.mark.sequence = ++lastSequence;
    const auto key = keyMessageOf (source, bytes, size, snapshot);
    auto& table = sounding[tableOf (source)];
    if (key.valid && ! key.press && table[key.key].on && table[key.key].input == input)
    {
        // The release of a note this table started ends it, whatever
        // happened since, on the output it went to while that is still
        // there.
        auto& entry = table[key.key];
        entry.on = false;
        if (entry.output == output)
            verdict.messages[verdict.count++] = noteOff (entry);
        verdict.mark.sounded = true;
        return verdict;
    }
    const bool sounds = snapshot != nullptr
                        && (source == LiveSource::controller ? snapshot->controllerSounds : snapshot->keyboardSounds);
    if (key.valid && key.press && key.note < 128 && output != nullptr && roomForPress && sounds && fresh())
    {
        auto& entry = table[key.key];
        if (entry.on && entry.output == output)
            verdict.messages[verdict.count++] = noteOff (entry);
        entry = { input, output, snapshot->channel, key.note, true };
        verdict.messages[verdict.count++] = noteMessage (entry.channel, entry.note, snapshot->velocity);
        verdict.mark.sounded = true;
    }
    return verdict;
}
