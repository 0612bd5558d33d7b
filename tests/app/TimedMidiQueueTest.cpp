#include "OfflineRender.h"

#include "audio/TimedMidiQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
double farFuture()
{
    return 1.0e9;
}

// Two threads write while the audio thread reads: every message arrives
// once, and each writer's messages keep their order.
TEST (TimedMidiQueueTest, MessagesFromTwoThreadsArriveOnceAndInTheirOrder)
{
    TimedMidiQueue queue (&farFuture);
    queue.prepare (44100.0, 64);
    constexpr int perWriter = 16000; // fits the 14 bits of two data bytes

    auto writer = [&queue] (std::uint8_t status)
    {
        for (int i = 0; i < perWriter;)
        {
            OutMessage m;
            m.bytes[0] = status;
            m.bytes[1] = static_cast<std::uint8_t> ((i >> 7) & 0x7F);
            m.bytes[2] = static_cast<std::uint8_t> (i & 0x7F);
            m.size = 3;
            m.time = 0.0; // long past: due in the next block
            if (queue.add (m))
                ++i;
            else
                std::this_thread::yield();
        }
    };

    std::thread a (writer, 0x90);
    std::thread b (writer, 0x91);

    int next[2] { 0, 0 };
    bool inOrder = true;
    juce::MidiBuffer block;
    block.ensureSize (64 * 1024);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while ((next[0] < perWriter || next[1] < perWriter) && std::chrono::steady_clock::now() < deadline)
    {
        block.clear();
        queue.takeBlock (block, 0, 64);
        for (const auto meta : block)
        {
            const auto* d = meta.data;
            const int writerIndex = d[0] & 0x0F;
            const int value = (d[1] << 7) | d[2];
            inOrder = inOrder && value == next[writerIndex];
            next[writerIndex] = value + 1;
        }
    }
    a.join();
    b.join();

    EXPECT_TRUE (inOrder);
    EXPECT_EQ (next[0], perWriter);
    EXPECT_EQ (next[1], perWriter);
}

TEST (TimedMidiQueueTest, AllNotesOffEndsEachSoundingNoteThenSilencesEveryChannel)
{
    OfflineRender::now = 1000.0;
    TimedMidiQueue queue (&OfflineRender::clock);
    queue.prepare (44100.0, 64);
    for (const auto& m : { shortMessage (0x90, 60, 100, 0.0), shortMessage (0x91, 64, 100, 0.0),
                           shortMessage (0x90, 67, 100, 0.0), shortMessage (0x90, 67, 0, 0.0),
                           shortMessage (0x92, 70, 100, 0.0), shortMessage (0x82, 70, 64, 0.0) })
        ASSERT_TRUE (queue.add (m));
    juce::MidiBuffer block;
    queue.takeBlock (block, 0, 64);

    queue.requestAllNotesOff();
    OfflineRender::now += 1.0;
    block.clear();
    queue.takeBlock (block, 0, 64);
    juce::StringArray events;
    for (const auto meta : block)
        events.add (juce::String::toHexString (meta.data, meta.numBytes));
    ASSERT_EQ (events.size(), 2 + 32);
    EXPECT_EQ (events[0], "90 3c 00");
    EXPECT_EQ (events[1], "91 40 00");
    for (int channel = 0; channel < 16; ++channel)
    {
        const auto status = juce::String::toHexString (0xB0 + channel);
        EXPECT_EQ (events[2 + 2 * channel], status + " 7b 00");
        EXPECT_EQ (events[3 + 2 * channel], status + " 78 00");
    }

    // Served once: the next block has nothing.
    block.clear();
    queue.takeBlock (block, 0, 64);
    EXPECT_TRUE (block.isEmpty());
}

// A plug-in slot without a plug-in is skipped while its queue is idle, so a
// queue that called itself idle with a note still remembered as sounding
// would keep it for the next plug-in's all-notes-off.
TEST (TimedMidiQueueTest, IdleOnlyOnceEveryNoteHandedOutHasEndedOrBeenForgotten)
{
    OfflineRender::now = 1000.0;
    TimedMidiQueue queue (&OfflineRender::clock);
    queue.prepare (44100.0, 64);
    EXPECT_TRUE (queue.isIdle());

    juce::MidiBuffer block;
    ASSERT_TRUE (queue.add (shortMessage (0x90, 60, 100, 0.0)));
    EXPECT_FALSE (queue.isIdle());
    queue.takeBlock (block, 0, 64);
    EXPECT_FALSE (queue.isIdle()) << "note 60 still sounds";

    ASSERT_TRUE (queue.add (shortMessage (0x80, 60, 0, 0.0)));
    queue.takeBlock (block, 0, 64);
    EXPECT_TRUE (queue.isIdle());

    ASSERT_TRUE (queue.add (shortMessage (0x90, 62, 100, 0.0)));
    queue.takeBlock (block, 0, 64);
    queue.discardAll();
    EXPECT_TRUE (queue.isIdle());

    // A note struck twice ends with one note-off; a note-off for a note that
    // never sounded ends nothing; a note-on at velocity 0 is a note-off.
    struct Step { std::uint8_t status, note, velocity; bool idleAfter; };
    const Step steps[] {
        { 0x90, 64, 100, false }, { 0x90, 64, 90, false }, { 0x80, 64, 0, true },
        { 0x91, 65, 100, false }, { 0x80, 66, 0, false }, { 0x81, 64, 0, false },
        { 0x80, 65, 0, false }, { 0x91, 65, 0, true },
    };
    for (const auto& step : steps)
    {
        ASSERT_TRUE (queue.add (shortMessage (step.status, step.note, step.velocity, 0.0)));
        queue.takeBlock (block, 0, 64);
        EXPECT_EQ (queue.isIdle(), step.idleAfter)
            << std::hex << int (step.status) << std::dec << " " << int (step.note) << " " << int (step.velocity);
    }
}

// A message sent without a time is stamped with the queue clock, which can
// be earlier than the stamp of a note-on sent just before it (a stop's
// note-off after the tick that began a step). Each note's messages are heard
// in the order they were sent, whatever their stamps, and the record of
// sounding notes follows what is heard.
TEST (TimedMidiQueueTest, EachNotesMessagesAreHeardInTheOrderSentWhateverTheirStamps)
{
    constexpr double rate = 1000.0; // one sample a millisecond
    constexpr int blockSize = 64;
    struct Sent { std::uint8_t status, note, velocity; double stampMs; };
    struct Case
    {
        const char* name;
        std::vector<Sent> sent;
        // Heard: "status note velocity@block.sample", in buffer order.
        std::vector<juce::String> heard;
        bool soundsAfter;
    };
    // Block 0 plays from 0 ms to 64 ms, block 1 from 64 ms.
    const Case cases[] {
        { "note-off stamped before its note-on, same block",
          { { 0x90, 60, 100, 20.0 }, { 0x80, 60, 0, 10.0 } },
          { "90 3c 64@0.20", "80 3c 00@0.20" }, false },
        { "note-off stamped before a note-on due in the next block",
          { { 0x90, 60, 100, 70.0 }, { 0x90, 60, 0, 10.0 } },
          { "90 3c 64@1.6", "90 3c 00@1.6" }, false },
        { "a retrigger's note-on stamped before the note-off it follows",
          { { 0x90, 60, 100, 0.0 }, { 0x80, 60, 0, 30.0 }, { 0x90, 60, 90, 20.0 } },
          { "90 3c 64@0.0", "80 3c 00@0.30", "90 3c 5a@0.30" }, true },
        { "other notes and channels keep their own stamps",
          { { 0x90, 60, 100, 20.0 }, { 0x91, 60, 100, 5.0 }, { 0x80, 62, 0, 10.0 } },
          { "91 3c 64@0.5", "80 3e 00@0.10", "90 3c 64@0.20" }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OfflineRender::now = 1000.0;
        TimedMidiQueue queue (&OfflineRender::clock);
        queue.prepare (rate, blockSize);
        const double blockStart = OfflineRender::now - queue.getLatencySeconds();
        for (const auto& m : c.sent)
            ASSERT_TRUE (queue.add (shortMessage (m.status, m.note, m.velocity, blockStart + m.stampMs / 1000.0)));

        std::vector<juce::String> heard;
        for (int b = 0; b < 3; ++b)
        {
            juce::MidiBuffer block;
            queue.takeBlock (block, 0, blockSize);
            for (const auto meta : block)
                heard.push_back (juce::String::toHexString (meta.data, meta.numBytes) + "@" + juce::String (b) + "."
                                 + juce::String (meta.samplePosition));
            OfflineRender::now += blockSize / rate;
        }
        EXPECT_EQ (heard, c.heard);
        EXPECT_EQ (! queue.isIdle(), c.soundsAfter);
    }
}

// A withdrawal takes back the note-ons added before it for its moment or
// later: not those due earlier, not note-offs, not what is added after it.
TEST (TimedMidiQueueTest, AWithdrawalTakesBackTheNoteOnsQueuedForItsMomentOrLater)
{
    constexpr double rate = 1000.0;
    OfflineRender::now = 1000.0;
    TimedMidiQueue queue (&OfflineRender::clock);
    queue.prepare (rate, 64);
    // Block 0 plays from 0 ms, block 1 from 64 ms.
    const double blockStart = OfflineRender::now - queue.getLatencySeconds();
    auto at = [&] (double ms) { return blockStart + ms / 1000.0; };
    ASSERT_TRUE (queue.add (shortMessage (0x90, 60, 100, at (10.0))));
    ASSERT_TRUE (queue.add (shortMessage (0x90, 61, 100, at (30.0))));
    ASSERT_TRUE (queue.add (shortMessage (0x90, 60, 0, at (40.0))));
    ASSERT_TRUE (queue.add (shortMessage (0x91, 62, 100, at (70.0))));
    ASSERT_TRUE (queue.withdraw (at (30.0)));
    ASSERT_TRUE (queue.add (shortMessage (0x90, 63, 100, at (50.0))));

    std::vector<juce::String> heard;
    for (int b = 0; b < 2; ++b)
    {
        juce::MidiBuffer block;
        queue.takeBlock (block, 0, 64);
        for (const auto meta : block)
            heard.push_back (juce::String::toHexString (meta.data, meta.numBytes) + "@" + juce::String (b) + "."
                             + juce::String (meta.samplePosition));
        OfflineRender::now += 64 / rate;
    }
    EXPECT_EQ (heard, (std::vector<juce::String> { "90 3c 64@0.10", "90 3c 00@0.40", "90 3f 64@0.50" }));
}

// The all-notes-off ends what sounds at its moment: a note heard after it in
// the same block still sounds and is ended by the next one.
TEST (TimedMidiQueueTest, ANoteHeardAfterAllNotesOffInTheSameBlockStillCountsAsSounding)
{
    constexpr double rate = 1000.0;
    OfflineRender::now = 1000.0;
    TimedMidiQueue queue (&OfflineRender::clock);
    queue.prepare (rate, 64);
    queue.requestAllNotesOff();
    ASSERT_TRUE (queue.add (shortMessage (0x90, 60, 100, OfflineRender::now + 0.016)));
    // The block begins 14 ms before the request: it falls on sample 14, the
    // note on sample 30.
    OfflineRender::now += queue.getLatencySeconds() - 0.014;
    juce::MidiBuffer block;
    queue.takeBlock (block, 0, 64);
    EXPECT_FALSE (queue.isIdle()) << "note 60 began after the all-notes-off";

    queue.requestAllNotesOff();
    OfflineRender::now += 1.0;
    block.clear();
    queue.takeBlock (block, 0, 64);
    ASSERT_FALSE (block.isEmpty());
    EXPECT_EQ (juce::String::toHexString ((*block.begin()).data, 3), "90 3c 00");
}

TEST (TimedMidiQueueTest, SystemExclusiveAndEmptyMessagesAreNotTaken)
{
    TimedMidiQueue queue (&OfflineRender::clock);
    const std::uint8_t sysex[] { 0xF0, 0x7E, 0xF7 };
    OutMessage withSysex;
    withSysex.sysex = sysex;
    withSysex.sysexSize = sizeof (sysex);
    EXPECT_FALSE (queue.add (withSysex));
    EXPECT_FALSE (queue.add (OutMessage {}));
}
} // namespace
