#pragma once

#include <juce_core/juce_core.h>

class JavaScript;

// The object `velka` of one script run: five integer properties copied from
// the host, and the methods through which a script acts on the program.
// Every method returns undefined for arguments it refuses.
class VelkaClass final : public juce::DynamicObject
{
public:
    explicit VelkaClass (JavaScript& owner);

    JavaScript& owner;

    using Args = juce::var::NativeFunctionArgs;

    // The host of the object a method was called on, or null when it was
    // called through anything other than a velka object.
    static JavaScript* hostOf (const Args& args);
};

// The methods, grouped by what they reach.
namespace VelkaMethods
{
using Args = juce::var::NativeFunctionArgs;

// Host state, log, timers, messages and information.
juce::var save (const Args&);
juce::var log (const Args&);
juce::var staticInts (const Args&);
juce::var staticIntArray (const Args&);
juce::var setTimer (const Args&);
juce::var getMsgArray (const Args&);
juce::var getInfo (const Args&);

// Properties and notes of the sequence.
juce::var generalProp (const Args&);
juce::var trackProp (const Args&);
juce::var stepProp (const Args&);
juce::var stepNotes (const Args&);
juce::var replaceStepNote (const Args&);

// Pads, playback, positions, the current track and block, raw MIDI.
juce::var playKeyboard (const Args&);
juce::var playback (const Args&);
juce::var playPos (const Args&);
juce::var trkBlk (const Args&);
juce::var midiOut (const Args&);

// Songs and the set list.
juce::var song (const Args&);

// MIDI files: import into a track, its undo, the whole-song export.
juce::var midiFile (const Args&);
}
