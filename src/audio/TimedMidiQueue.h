#pragma once

#include "engine/Host.h"
#include "midi/Timeline.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>

// The way of MIDI messages from the clock and message threads into one sound
// source on the audio thread. Each message keeps the time it is meant for and
// is placed at its own sample of the audio block that covers that time plus a
// constant latency (one device block and a margin), so a message scheduled
// by the clock is never in the past when its block is rendered. Adding never
// allocates, locks or waits: the messages go through a fixed ring that any
// number of threads write and the audio thread reads.
class TimedMidiQueue
{
public:
    using Clock = double (*)();

    // By default the time base of OutMessage::time, the timeline.
    explicit TimedMidiQueue (Clock clockToUse = timeline::now);

    // Any thread. A message without a time is meant for now. System
    // exclusive messages are not taken; neither is anything while the ring is
    // full (the audio thread is not running).
    bool add (const OutMessage& message);

    // Any thread: All Notes Off and All Sound Off on all 16 channels, placed
    // at the moment of the request like a message, so the notes sent before
    // it end and those sent after it sound. A newer request replaces one not
    // yet served. Every note still sounding gets its note-off first, since
    // a VST3 plug-in receives controllers only where it maps them.
    void requestAllNotesOff();

    // Any thread: takes back the note-ons added before this call for `time`
    // or later (negative: now) that the audio thread has not handed out yet.
    // False (nothing taken back) while the ring is full.
    bool withdraw (double time);

    // Audio thread.
    void prepare (double sampleRate, int blockSize);
    // Appends the messages due in the next numSamples samples to `block`, at
    // their sample positions counted from firstSample, then the pending
    // all-notes-off; later ones wait.
    void takeBlock (juce::MidiBuffer& block, int firstSample, int numSamples);
    // Forgets every message not yet taken.
    void discardAll();

    // Audio thread: no message is queued or waiting, no all-notes-off is
    // pending and no note handed out is still sounding: there is nothing to
    // take, end or forget.
    bool isIdle() const;

    double getLatencySeconds() const { return latency; }

    static constexpr std::size_t capacity = 1024;
    static constexpr double latencyMargin = 0.004;

private:
    // A message, or with size 0 a withdrawal from `time` on.
    struct Event
    {
        double time = 0.0;
        std::uint8_t bytes[3] {};
        std::uint8_t size = 0;
    };

    struct Cell
    {
        std::atomic<std::size_t> sequence;
        Event event;
    };

    bool push (const Event& event);
    void dropNoteOnsFrom (double time);
    int placeFor (const Event& event, int sample, int numSamples);
    void track (const Event& event);
    void addAllNotesOff (juce::MidiBuffer& block, int sample);
    bool pop (Event& event);
    int sampleOf (double time, double blockStart) const;

    Clock clock;
    double sampleRate = 44100.0;
    double latency = 512.0 / 44100.0 + latencyMargin;

    std::array<Cell, capacity> cells;
    alignas (64) std::atomic<std::size_t> writePosition { 0 };
    alignas (64) std::size_t readPosition = 0;

    // Negative: none; else the time of the latest request not yet served.
    std::atomic<double> allNotesOffPending { -1.0 };

    // Audio thread only: messages taken from the ring that are not due yet,
    // in the order they came.
    std::array<Event, capacity> waiting {};
    std::size_t numWaiting = 0;
    // Audio thread only: the messages of the block being taken, with their
    // samples, so the record of sounding notes can follow the order heard.
    std::array<Event, capacity> placed {};
    std::array<int, capacity> placedSample {};
    // Audio thread only, per channel and note: the earliest sample of the
    // block being taken that the note's next message may use (noteHeldBack:
    // an earlier message of the note waits, so every later one waits too).
    // An entry counts only when its block number is the current one.
    static constexpr int noteHeldBack = -1;
    std::array<int, 16 * 128> noteFloor {};
    std::array<std::uint32_t, 16 * 128> noteFloorBlock {};
    std::uint32_t blockNumber = 0;
    // Audio thread only: the notes handed out and not yet ended, per channel.
    std::bitset<16 * 128> sounding;
    // How many bits of `sounding` are set: the idle test, asked every audio
    // cycle, need not scan them.
    int numSounding = 0;
};
