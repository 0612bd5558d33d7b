#pragma once

#include "audio/TimedMidiQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <mutex>

// Volume of the built-in test sound, 0 to 100; read by the audio thread when
// a note starts, written by the settings window.
extern std::atomic<int> testSoundVolume;

// Applies to every note on every channel.
class SineWaveSound final : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

// A sine tone whose level is fixed when the note starts and which, once
// released, decays by 0.99 per sample until it is inaudible.
class SineWaveVoice final : public juce::SynthesiserVoice
{
public:
    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int pitchWheel) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    static constexpr double releaseFactor = 0.99;
    static constexpr double releaseEnd = 0.005;

private:
    void endVoice();

    double phase = 0.0;
    double phaseIncrement = 0.0;
    double amplitude = 0.0;
    double tailGain = 0.0;
};

// The test sound: four sine voices fed by the notes of every track routed to
// it (and of tracks whose own destination is missing).
class SynthAudioSource final : public juce::AudioSource
{
public:
    explicit SynthAudioSource (TimedMidiQueue::Clock clock = timeline::now);

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    // Any thread.
    bool addMessage (const OutMessage& message) { return midiQueue.add (message); }
    void requestAllNotesOff() { midiQueue.requestAllNotesOff(); }
    void withdraw (double time) { midiQueue.withdraw (time); }

    juce::Synthesiser& getSynth() { return synth; }

    // Audio thread: no voice sounds and no message waits, so the next block
    // is silence.
    bool isSilent() const;
    double getLatencySeconds() const { return midiQueue.getLatencySeconds(); }

    static constexpr int numVoices = 4;
    static constexpr double initialSampleRate = 44100.0;

private:
    // Held while the synthesiser is prepared; the audio thread only tries
    // it, so the synthesiser's own lock is never contended.
    std::mutex prepareLock;
    juce::Synthesiser synth;
    // The synthesiser's voices, read without its lock.
    std::array<const SineWaveVoice*, numVoices> voices {};
    TimedMidiQueue midiQueue;
    juce::MidiBuffer midiBlock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthAudioSource)
};
