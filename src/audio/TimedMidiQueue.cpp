/*
 * Carries timed MIDI messages of up to three bytes from any thread to the audio thread through a
 * bounded ring of cells, each marked with a sequence number. Each block, it places the due
 * messages at samples measured from the clock time minus a latency. takeBlock drains the ring into
 * a waiting list and applies withdrawals as they arrive. It places what falls inside the block,
 * keeping each note's messages in the order sent, then records which notes sound and inserts a
 * pending all-notes-off at its sample. Any thread may push, but pop, takeBlock, isIdle and
 * discardAll belong to one reader thread. prepare sets the rate and latency used for placement.
 */
#include "audio/TimedMidiQueue.h"

#include <cmath>

namespace
{
constexpr int numMidiChannels = 16;
constexpr int allNotesOffController = 123;
constexpr int allSoundOffController = 120;
constexpr std::uint8_t noteOffStatus = 0x80;
constexpr std::uint8_t noteOnStatus = 0x90;
} // namespace

TimedMidiQueue::TimedMidiQueue (Clock clockToUse) : clock (clockToUse)
{
    // Cell i starts at sequence i, meaning it is free for the writer that claims position i.
    for (std::size_t i = 0; i < capacity; ++i)
        cells[i].sequence.store (i, std::memory_order_relaxed);
}

bool TimedMidiQueue::add (const OutMessage& message)
{
    // Only short messages fit an Event; sysex, empty messages or those longer than three bytes are
    // refused.
    if (message.sysex != nullptr || message.size == 0 || message.size > 3)
        return false;

    Event event;
    event.time = message.time < 0.0 ? clock() : message.time;
    event.size = message.size;
    for (std::uint8_t i = 0; i < message.size; ++i)
        event.bytes[i] = message.bytes[i];
    return push (event);
}

bool TimedMidiQueue::withdraw (double time)
{
    // Size 0 marks a withdrawal rather than a message.
    Event withdrawal;
    withdrawal.time = time < 0.0 ? clock() : time;
    return push (withdrawal);
}

// Audio thread: a withdrawal taken from the ring applies to what waits,
// which is all that came before it and is not yet handed out.
void TimedMidiQueue::dropNoteOnsFrom (double time)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < numWaiting; ++i)
    {
        const auto& e = waiting[i];
        // A note-on with velocity 0 acts as a note-off, so it is never withdrawn.
        const bool noteOn = e.size == 3 && (e.bytes[0] & 0xF0) == noteOnStatus && e.bytes[2] != 0;
        // Compacts in place and keeps the arrival order of what survives.
        if (! noteOn || e.time < time)
            waiting[kept++] = e;
    }
    numWaiting = kept;
}

void TimedMidiQueue::requestAllNotesOff()
{
    // Only the latest request time is kept; takeBlock serves it when its sample falls inside a
    // block.
    allNotesOffPending.store (clock(), std::memory_order_release);
}

// A bounded queue for many writers and one reader: each cell's sequence
// number tells whether it is free for the writer at that position or filled
// for the reader.
bool TimedMidiQueue::push (const Event& event)
{
    auto position = writePosition.load (std::memory_order_relaxed);
    for (;;)
    {
        auto& cell = cells[position % capacity];
        const auto sequence = cell.sequence.load (std::memory_order_acquire);
        // 0 means the cell is free for this position. Negative means the reader has not yet freed
        // it from the previous lap, so the ring is full. Positive means another writer claimed
        // this position, so the current position is reloaded.
        const auto difference = static_cast<std::ptrdiff_t> (sequence) - static_cast<std::ptrdiff_t> (position);
        if (difference == 0)
        {
            // On failure this updates position to the current value, and the loop retries with it.
            if (writePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                cell.event = event;
                // position + 1 is exactly what pop expects for readPosition, so this publishes the
                // event.
                cell.sequence.store (position + 1, std::memory_order_release);
                return true;
            }
        }
        else if (difference < 0)
            return false;
        else
            position = writePosition.load (std::memory_order_relaxed);
    }
}

bool TimedMidiQueue::pop (Event& event)
{
    auto& cell = cells[readPosition % capacity];
    if (cell.sequence.load (std::memory_order_acquire) != readPosition + 1)
        return false;
    event = cell.event;
    // Frees the cell for the writer one lap on. With capacity 1024, reading position 5 stores
    // 1029, which the writer at position 1029 sees as difference 0.
    cell.sequence.store (readPosition + capacity, std::memory_order_release);
    ++readPosition;
    return true;
}

void TimedMidiQueue::prepare (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    // With the defaults this is 512 / 44100 + 0.004, about 15.6 ms.
    latency = (blockSize > 0 ? blockSize : 512) / sampleRate + latencyMargin;
}

int TimedMidiQueue::sampleOf (double time, double blockStart) const
{
    // Rounds to the nearest sample: 1 ms after blockStart at 48000 Hz is sample 48. Anything
    // earlier than the block clamps to its first sample.
    const auto sample = std::llround ((time - blockStart) * sampleRate);
    return sample < 0 ? 0 : static_cast<int> (sample);
}

// A note's messages are heard in the order they were sent, whatever their
// stamps: a message sent without a time (a stop's note-off) may carry an
// earlier stamp than the note-on sent just before it, and the buffer sorts by
// sample.
int TimedMidiQueue::placeFor (const Event& e, int sample, int numSamples)
{
    const std::uint8_t kind = e.bytes[0] & 0xF0;
    if ((kind != noteOnStatus && kind != noteOffStatus) || e.size < 2)
        return sample;
    // Channel times 128 plus note number, so the key runs from 0 to 2047.
    const std::size_t key = static_cast<std::size_t> (e.bytes[0] & 0x0F) * 128 + (e.bytes[1] & 0x7F);
    // Floors are reset lazily by block number instead of clearing 2048 entries every block.
    if (noteFloorBlock[key] != blockNumber)
    {
        noteFloorBlock[key] = blockNumber;
        noteFloor[key] = 0;
    }
    // An earlier message of this note waits, so this one returns numSamples and waits too.
    if (noteFloor[key] == noteHeldBack)
        return numSamples;
    if (sample < noteFloor[key])
        sample = noteFloor[key];
    // A message that falls past the block holds back the note's later messages in this block.
    noteFloor[key] = sample < numSamples ? sample : noteHeldBack;
    return sample;
}

void TimedMidiQueue::takeBlock (juce::MidiBuffer& block, int firstSample, int numSamples)
{
    // The time that the block's first sample plays.
    const double blockStart = clock() - latency;
    // Makes every floor from the previous block stale.
    ++blockNumber;

    Event event;
    // Stops when the waiting list is full and leaves the rest in the ring for a later block.
    while (numWaiting < capacity && pop (event))
    {
        if (event.size == 0)
            dropNoteOnsFrom (event.time);
        else
            waiting[numWaiting++] = event;
    }

    std::size_t kept = 0;
    std::size_t numPlaced = 0;
    for (std::size_t i = 0; i < numWaiting; ++i)
    {
        const auto& e = waiting[i];
        const int sample = placeFor (e, sampleOf (e.time, blockStart), numSamples);
        if (sample < numSamples)
        {
            block.addEvent (e.bytes, e.size, firstSample + sample);
            placed[numPlaced] = e;
            placedSample[numPlaced++] = sample;
        }
        else
            waiting[kept++] = e;
    }
    numWaiting = kept;

    // The all-notes-off ends what sounds at its sample; a note begun later in
    // the block sounds on.
    auto requestTime = allNotesOffPending.load (std::memory_order_acquire);
    // With no request pending, every placed note is recorded in order and nothing more is added.
    const int requestSample = requestTime < 0.0 ? numSamples : sampleOf (requestTime, blockStart);
    for (std::size_t i = 0; i < numPlaced; ++i)
        if (placedSample[i] <= requestSample)
            track (placed[i]);
    // A request that falls beyond this block stays pending.
    if (requestSample >= numSamples)
        return;
    addAllNotesOff (block, firstSample + requestSample);
    // Clears the request only if no newer one replaced it meanwhile; a newer request is served in
    // a later block.
    allNotesOffPending.compare_exchange_strong (requestTime, -1.0, std::memory_order_acq_rel);
    // Notes placed after the request sample are recorded after the reset, so they count as still
    // sounding.
    for (std::size_t i = 0; i < numPlaced; ++i)
        if (placedSample[i] > requestSample)
            track (placed[i]);
}

void TimedMidiQueue::track (const Event& e)
{
    const std::uint8_t kind = e.bytes[0] & 0xF0;
    const std::size_t key = static_cast<std::size_t> (e.bytes[0] & 0x0F) * 128 + (e.bytes[1] & 0x7F);
    // Only note-ons and note-offs change the state; any other message leaves it as it was and
    // returns.
    const bool wasSounding = sounding.test (key);
    bool nowSounding = wasSounding;
    if (kind == noteOnStatus && e.size == 3)
        nowSounding = e.bytes[2] != 0;
    else if (kind == noteOffStatus)
        nowSounding = false;
    if (nowSounding == wasSounding)
        return;
    sounding.set (key, nowSounding);
    numSounding += nowSounding ? 1 : -1;
}

void TimedMidiQueue::addAllNotesOff (juce::MidiBuffer& block, int sample)
{
    for (std::size_t key = 0; key < sounding.size(); ++key)
    {
        if (! sounding.test (key))
            continue;
        // Sends a note-on with velocity 0 on channel key / 128 for note key % 128, which receivers
        // treat as a note-off.
        const std::uint8_t noteOff[] { static_cast<std::uint8_t> (noteOnStatus | (key / 128)), static_cast<std::uint8_t> (key % 128), 0 };
        block.addEvent (noteOff, 3, sample);
    }
    sounding.reset();
    numSounding = 0;

    // juce::MidiMessage numbers channels from 1 to 16.
    for (int channel = 1; channel <= numMidiChannels; ++channel)
    {
        block.addEvent (juce::MidiMessage::controllerEvent (channel, allNotesOffController, 0), sample);
        block.addEvent (juce::MidiMessage::controllerEvent (channel, allSoundOffController, 0), sample);
    }
}

bool TimedMidiQueue::isIdle() const
{
    const auto& next = cells[readPosition % capacity];
    // The next cell being filled means a message is queued but not yet taken.
    return numWaiting == 0
        && next.sequence.load (std::memory_order_acquire) != readPosition + 1
        && allNotesOffPending.load (std::memory_order_acquire) < 0.0
        && numSounding == 0;
}

void TimedMidiQueue::discardAll()
{
    Event event;
    while (pop (event))
    {
    }
    // Forgets the sounding notes and any pending request without sending any note-off.
    numWaiting = 0;
    sounding.reset();
    numSounding = 0;
    allNotesOffPending.store (-1.0, std::memory_order_relaxed);
}
