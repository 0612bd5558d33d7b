#pragma once

#include "controller/input/PadInput.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// Live key presses sounded by the audio server's process cycle in the cycle
// they arrive in. The message thread publishes what a plain key press sounds
// (a snapshot); the cycle judges each incoming message against it, sounds the
// presses it can judge and ends, at their release, exactly the notes it
// started. It marks what it sounded; the message thread keeps the state for
// a marked press but sends nothing for it. A press the cycle cannot judge
// goes the message thread's way, unmarked.

// The role of the input a message came in on.
enum class LiveSource : std::uint8_t { none = 0, controller = 1, keyboard = 2 };

// The places of the inputs the cycle reads, one each: every input's
// messages reach the message thread in their own order, on a thread of
// their own, so what it has handled is known per place.
constexpr std::size_t liveInputPlaces = 8;

// What the cycle made of one input message: its place among the counted
// messages of the live inputs (0: not counted), the place of its input, and
// whether the cycle sounded it (a press's note-on, or the note-off of a note
// a press of its started).
struct LiveMark
{
    std::uint64_t sequence = 0;
    std::uint8_t place = 0;
    bool sounded = false;
};

// What a plain key press sounds, as the message thread left it after
// handling, of each input place, the counted messages up to `handled`
// (0: none).
struct LiveKeySnapshot
{
    std::array<std::uint64_t, liveInputPlaces> handled {};
    // Key presses and releases leave everything below as it is, so that a
    // press after others the cycle sounded and the message thread has not
    // handled yet may still be judged.
    bool settledByKeys = false;
    bool controllerSounds = false;
    bool keyboardSounds = false;
    // The controller's decoding, and the note of each pad as a key (255 none).
    int controllerType = 0;
    std::array<std::uint8_t, 128> inputMap {};
    std::array<std::uint8_t, numPads> padNote {};
    std::uint8_t channel = 0;
    std::uint8_t velocity = 0;
};

// Snapshots handed from one writer (the message thread) to one reader (the
// process cycle) without locks or allocation: three slots, the writer never
// writes the one published last nor the one the reader holds.
class LiveKeyBoard
{
public:
    void publish (const LiveKeySnapshot& snapshot);
    // The latest snapshot, or null before the first; it stays valid until
    // the reader's next call.
    const LiveKeySnapshot* read();

private:
    std::array<LiveKeySnapshot, 3> slots {};
    std::atomic<int> latest { -1 };
    std::atomic<int> reading { -1 };
};

// The board the message thread publishes to and the JACK cycle reads.
LiveKeyBoard& liveKeyBoard();

// Message thread: the input message so marked has been handled, and with it
// every counted message before it from the same input place.
void noteLiveInputHandled (const LiveMark& mark);
// Message thread: the snapshot of the current state, as published.
LiveKeySnapshot currentLiveKeys();
// Message thread: publishes the current state to liveKeyBoard().
void publishLiveKeys();

// Message thread: whether the input message being handled was sounded by
// the cycle; set around its handling.
bool messageSoundedInCycle();
class SoundedInCycleScope
{
public:
    explicit SoundedInCycleScope (bool sounded);
    ~SoundedInCycleScope();
    SoundedInCycleScope (const SoundedInCycleScope&) = delete;
    SoundedInCycleScope& operator= (const SoundedInCycleScope&) = delete;

private:
    bool outer;
};

// The note messages the cycle sends for one input message.
struct LiveVerdict
{
    LiveMark mark;
    std::uint8_t count = 0;
    std::array<std::array<std::uint8_t, 3>, 2> messages {};
};

// The process cycle's side: judges the live inputs' messages in the order
// they arrive, and owns the table of the notes its presses started, per
// input role and key, with the output each went to.
class LiveKeyJudge
{
public:
    // Once per cycle, before the inputs are read.
    void beginCycle (const LiveKeySnapshot* latest)
    {
        snapshot = latest;
        inputsSeen = {};
        for (auto& p : places)
            p.seen = false;
    }

    // Every input, once per cycle before its messages: its place (below
    // liveInputPlaces), the input (compared only, null for none) and its
    // role. Another input in a place starts its count afresh.
    void noteInput (std::size_t place, LiveSource source, const void* input)
    {
        if (input == nullptr)
            return;
        auto& p = places[place];
        if (p.input != input)
            p = { input };
        p.seen = true;
        if (source != LiveSource::none)
            inputsSeen[tableOf (source)] = input;
    }

    // Before the inputs: when the snapshot decodes the controller otherwise
    // than the one before (its type or pad map changed), the releases of the
    // pads held meanwhile can no longer be read as such; every note a pad
    // started ends now. `end` takes each note-off for `output`.
    template <typename End>
    void endNotesOfOldDecoding (const void* output, End&& end)
    {
        if (snapshot == nullptr)
            return;
        if (decodingKnown && decodingType == snapshot->controllerType && decodingMap == snapshot->inputMap)
            return;
        if (decodingKnown)
            endEntries (sounding[tableOf (LiveSource::controller)], output, end, [] (const Sounding&) { return true; });
        decodingKnown = true;
        decodingType = snapshot->controllerType;
        decodingMap = snapshot->inputMap;
    }

    // `place`, `input`: the one it came in on, as noted; `output`: the
    // output the track's notes can be written to in this cycle, null for
    // none; `roomForPress`: whether it can take a press's messages besides
    // every note-off still owed.
    LiveVerdict judge (std::size_t place, LiveSource source, const void* input, const std::uint8_t* bytes, std::size_t size,
                       const void* output, bool roomForPress);

    // After the inputs: a note whose input did not carry its role in this
    // cycle (closed, gone with its device, or its role given to another
    // input) can no longer hear its release, and ends now; `end` takes each
    // note-off for `output`.
    template <typename End>
    void endOrphans (const void* output, End&& end)
    {
        for (std::size_t t = 0; t < sounding.size(); ++t)
            endEntries (sounding[t], output, end, [seen = inputsSeen[t]] (const Sounding& entry) { return entry.input != seen; });
    }

    // The most note-offs the table can owe.
    static constexpr std::size_t mostOwed = 2 * 128;

private:
    struct Sounding
    {
        const void* input = nullptr;
        const void* output = nullptr;
        std::uint8_t channel = 0;
        std::uint8_t note = 0;
        bool on = false;
    };
    // What the cycle counted of the input in one place.
    struct Place
    {
        const void* input = nullptr;
        bool seen = false;
        std::uint64_t lastCounted = 0;
        std::uint64_t lastUnmarked = 0;
    };
    using Table = std::array<Sounding, 128>;

    static std::size_t tableOf (LiveSource source) { return source == LiveSource::controller ? 0 : 1; }
    // Ends the notes of the table that `ends` picks; those on `output` get
    // their note-off through `end`.
    template <typename End, typename Ends>
    static void endEntries (Table& table, const void* output, End& end, Ends&& ends)
    {
        for (auto& entry : table)
            if (entry.on && ends (entry))
            {
                entry.on = false;
                if (entry.output == output)
                    end (noteOff (entry));
            }
    }
    // The verdict on a message, counted unless the cycle leaves it alone.
    LiveVerdict judgeCounted (LiveSource source, const void* input, const std::uint8_t* bytes, std::size_t size,
                              const void* output, bool roomForPress);
    bool fresh() const;
    // Each judge counts above every earlier one, so that a mark the message
    // thread kept from before (a server that left and came back) is never
    // taken for one of this judge's messages.
    static std::uint64_t countStart();
    // As the message thread sends it: a note-on of velocity 0.
    static std::array<std::uint8_t, 3> noteOff (const Sounding& sounding)
    {
        return { static_cast<std::uint8_t> (0x90 | sounding.channel), sounding.note, 0 };
    }

    std::array<Table, 2> sounding {};
    std::array<const void*, 2> inputsSeen {};
    std::array<Place, liveInputPlaces> places {};
    const LiveKeySnapshot* snapshot = nullptr;
    std::uint64_t lastSequence = countStart();
    // The controller's decoding the pad notes in the table were started by.
    bool decodingKnown = false;
    int decodingType = 0;
    std::array<std::uint8_t, 128> decodingMap {};
};
