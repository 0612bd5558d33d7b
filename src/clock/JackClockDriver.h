#pragma once

#include <memory>

class MidiDev;
class SequencerClockThread;

// Lets the process cycles of the JACK server that carries our MIDI run the
// sequencer's due ticks, before the cycle writes its ports, while every open
// MIDI output is one whose sends never wait: then the clock thread need not
// wake for each tick, and what a tick sends still leaves at the frame of its
// time. Otherwise (an output of another kind, no server) the clock thread
// runs the ticks as before.
class JackClockDriver
{
public:
    virtual ~JackClockDriver() = default;

    // Message thread, now and then: attaches to the process's JACK session
    // when one runs and this driver has none, or has one whose server has
    // gone.
    virtual void follow() = 0;
};

// Null where JACK is not built in.
std::unique_ptr<JackClockDriver> createJackClockDriver (SequencerClockThread& clock, MidiDev& midiDev);
