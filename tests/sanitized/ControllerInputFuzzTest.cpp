/*
 * Feeds random and pad-shaped MIDI bytes, for every controller type, through the controller
 * decoder and the MIDI input handler, together with the hold, blink and overlay timer passes.
 * After each round it checks that mode, edit, pad, selection, track, snapshot and function-pad
 * state lie within their ranges. It also checks that every non-sysex message sent to the
 * controller port is a three-byte channel message. A fixed seed makes every run replay the same
 * input.
 */
#include "RecordingHost.h"
#include "TempFolder.h"

#include "controller/profiles/ControllerProfiles.h"
#include "controller/input/FunctionPads.h"
#include "controller/leds/LedFeedback.h"
#include "controller/input/PadInput.h"
#include "controller/input/Snapshots.h"
#include "engine/Playback.h"
#include "engine/ScriptEvents.h"
#include "engine/SequenceData.h"
#include "files/MidiExport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

// Random bytes from the controller and keyboard inputs, built with the
// address and undefined-behaviour sanitizers: whatever arrives, nothing is
// read or written out of range and the pad and mode state stays valid.
namespace
{
using Bytes = std::vector<std::uint8_t>;

// Wraps a seeded mt19937, so a failing round can be reproduced from the same seed.
class Generator
{
public:
    explicit Generator (unsigned seed) : random (seed) {}

    // Returns 0 to n − 1 inclusive; n must be at least 1.
    int below (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); }
    std::uint8_t byte() { return static_cast<std::uint8_t> (below (256)); }
    // A data byte has its high bit clear, so it is 0 to 127.
    std::uint8_t dataByte() { return static_cast<std::uint8_t> (below (128)); }

    // One message of a random shape; half of them press or release a pad
    // the way the current controller type sends it.
    Bytes message()
    {
        switch (below (14))
        {
            // A status byte from 0x80 to 0xFF with two data bytes.
            case 0: return { static_cast<std::uint8_t> (0x80 | below (0x80)), dataByte(), dataByte() }; // channel or system status
            case 1: return { dataByte(), dataByte() };                                                 // running status: data only
            case 2: return { static_cast<std::uint8_t> (0x90 | below (16)), dataByte() };            // truncated
            case 3: return { byte() };
            case 4: return sysex (1 + below (64), below (2) == 0);
            case 5:
            {
                // Between 0 and 11 bytes of any value, so empty messages occur too.
                Bytes bytes (static_cast<std::size_t> (below (12)));
                for (auto& b : bytes)
                    b = byte();
                return bytes;
            }
            // A note-on or control change on channel 0 at full or zero value.
            case 6: return { static_cast<std::uint8_t> (below (2) == 0 ? 0x90 : 0xB0), dataByte(), static_cast<std::uint8_t> (below (2) * 127) };
            default: return padMessage (static_cast<std::uint8_t> (below (numPads)), below (2) == 0);
        }
    }

    // The bytes that light a pad are the bytes its press arrives as.
    Bytes padMessage (std::uint8_t pad, bool press)
    {
        // Builds the pad's press from its red LED message. If the pad has none, a channel-0
        // note-on on the pad number is used instead.
        OutMessage lit;
        if (! makeLedMessage (pad, Red, lit))
            return { 0x90, pad, static_cast<std::uint8_t> (press ? 127 : 0) };
        Bytes bytes (lit.data(), lit.data() + lit.length());
        // The velocity byte carries the press (127) or the release (0).
        bytes[2] = press ? 127 : 0;
        // On this controller a release arrives as a note-off on channel 0.
        if (! press && controllerType == ApcMini)
            bytes[0] = 0x80;
        return bytes;
    }

    // Starts with 0xF0 and appends the end byte 0xF7 only when terminated is true.
    Bytes sysex (int length, bool terminated)
    {
        Bytes bytes { 0xF0 };
        for (int i = 0; i < length; ++i)
            bytes.push_back (dataByte());
        if (terminated)
            bytes.push_back (0xF7);
        return bytes;
    }

private:
    std::mt19937 random;
};

// An ASSERT failure here ends only this helper; the test goes on, though it is still marked
// failed.
void expectStateInRange()
{
    ASSERT_GE (mode, MainMode);
    ASSERT_LE (mode, SnapshotMode);
    ASSERT_GE (editState, Idle);
    ASSERT_LE (editState, KeysHeld);
    ASSERT_GE (topRowMode, 0);
    ASSERT_LE (topRowMode, 3);
    for (int pad = 0; pad < numPads; ++pad)
    {
        ASSERT_TRUE (padDown[pad] == 0 || padDown[pad] == 1);
        ASSERT_LE (holdCounter[pad], holdPasses);
    }
    ASSERT_TRUE (selectionAnchor < numSteps || selectionAnchor == none);
    ASSERT_TRUE (selectionEnd < numSteps || selectionEnd == none);
    ASSERT_LT (actvTrk.load(), numTracks);
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        ASSERT_LT (currentBlock[t].load(), maxBlocks);
        ASSERT_LE (snapshotStoreCount[t], maxSnapshots);
        ASSERT_LE (trackProps[t].Mute, 1);
        ASSERT_LE (trackProps[t].LoopOn, 1);
    }
    ASSERT_LE (snapshotCount, maxSnapshots);
    ASSERT_TRUE (snapshotCount == 0 || snapshotSelected < snapshotCount);
    for (auto action : funcPadAction)
        ASSERT_LT (action, numFuncPadActions);
}

// Every LED message is a whole channel message.
void expectLedMessagesWellFormed (const RecordingHost& recorder)
{
    for (const auto& bytes : recorder.bytesOn (RecordingHost::Port::Controller))
    {
        // Sysex messages are skipped; every other controller message must be one status byte
        // followed by two data bytes.
        if (bytes.front() == 0xF0)
            continue;
        ASSERT_EQ (bytes.size(), 3u);
        ASSERT_GE (bytes[0], 0x80);
        ASSERT_LT (bytes[1], 0x80);
        ASSERT_LT (bytes[2], 0x80);
    }
}

TEST (ControllerInputFuzz, DecodingAcceptsOnlyPadsAndPressOrRelease)
{
    Generator generate (8080);
    for (int type = 0; type < numControllerTypes; ++type)
    {
        controllerType = type;
        buildPadTables();
        for (int i = 0; i < 20000; ++i)
        {
            // Decoded starts as an impossible pad and event, so a call that returns true without
            // writing them fails the checks.
            DecodedPad decoded { 255, -1 };
            if (decodeControllerMessage (generate.byte(), generate.byte(), generate.byte(), decoded))
            {
                ASSERT_LT (decoded.pad, numPads);
                ASSERT_TRUE (decoded.event == Press || decoded.event == Release);
            }
        }
    }
    // The controller type is global, so the default type and its tables are restored for later
    // tests.
    controllerType = LaunchpadMk1;
    buildPadTables();
}

TEST (ControllerInputFuzz, RandomInputKeepsThePadStateValid)
{
    TempFolder folder;
    RecordingHost recorder;
    recorder.folder = folder.text();
    midiFilePath.clear();
    clearSequenceData();
    resetPlayback (0);
    clearPadState();
    clearLedLayers();
    clearSnapshotStore();
    // Set for the rounds and cleared again at the end of the test.
    coreReady = 1;

    Generator generate (20261212);
    bool modeSeen[SnapshotMode + 1] {};
    for (int round = 0; round < 3000; ++round)
    {
        SCOPED_TRACE (round);
        // The controller type changes every round, and its pad tables and colour codes are
        // rebuilt, so pad messages match the type.
        controllerType = round % numControllerTypes;
        buildPadTables();
        buildColourCodes();
        // One round in four registers controller, external-input and function-pad script events;
        // the rest register none.
        recorder.registeredEvents = generate.below (4) == 0 ? (E_MIDIIN_CTRL | E_MIDIIN_EXT | E_FUNCPAD) : 0;
        routing[actvTrk] = 1 + generate.below (6);
        for (auto& action : funcPadAction)
            action = static_cast<std::uint8_t> (generate.below (numFuncPadActions));
        normaliseFuncPads();

        // Each batch holds 1 to 40 messages; every 50th round adds 200 sysex messages of 4096 data
        // bytes, alternately unterminated.
        std::vector<Bytes> batch (static_cast<std::size_t> (1 + generate.below (40)));
        for (auto& bytes : batch)
            bytes = generate.message();
        if (round % 50 == 0)
            for (int k = 0; k < 200; ++k)
                batch.push_back (generate.sysex (4096, k % 2 == 0));

        // Each message points into a vector of the batch, which is not changed afterwards, so the
        // pointers stay valid.
        std::vector<MidiInputMessage> messages;
        for (const auto& bytes : batch)
            messages.push_back ({ bytes.data(), static_cast<int> (bytes.size()) });
        const auto source = generate.below (2) == 0 ? MidiInputSource::Controller : MidiInputSource::Keyboard;
        // Even rounds pass the whole batch in one call. Odd rounds pass one message per call and
        // note every mode reached along the way.
        if (round % 2 == 0)
            handleMidiInput (messages.data(), static_cast<int> (messages.size()), source);
        else
            for (const auto& m : messages)
            {
                handleMidiInput (&m, 1, source);
                modeSeen[mode] = true;
            }

        // Zero to 14 passes of the timer work, so held, blinking and counted-down state is checked
        // at different points.
        for (int pass = generate.below (15); pass > 0; --pass)
        {
            heldPadPass();
            blinkPass();
            overlayCountdownPass();
        }
        if (generate.below (10) == 0)
            releaseAllPads();
        quitRequest = 0;

        modeSeen[mode] = true;
        expectStateInRange();
        expectLedMessagesWellFormed (recorder);
        recorder.clear();
    }

    // The input reached every mode, so every dispatch path took part.
    for (int m = MainMode; m <= SnapshotMode; ++m)
        EXPECT_TRUE (modeSeen[m]) << "mode " << m;

    // A null batch and negative sizes are dropped.
    handleMidiInput (nullptr, 3, MidiInputSource::Controller);
    // One message has null data and another a negative length.
    const MidiInputMessage odd[] { { nullptr, 3 }, { reinterpret_cast<const std::uint8_t*> ("\x90"), -1 } };
    handleMidiInput (odd, 2, MidiInputSource::Keyboard);

    // Global mode, readiness and controller tables are set back for later tests.
    coreReady = 0;
    setMode (MainMode);
    controllerType = LaunchpadMk1;
    buildPadTables();
}
} // namespace
