/*
 * Renders the test tone: a synthesiser with four sine voices and one sound that accepts every
 * note, fed by a queue that turns timed MIDI messages into events at sample positions in each
 * audio block. prepareToPlay sets the sample rate and latency while holding a mutex.
 * getNextAudioBlock only tries that mutex, so a block that arrives during preparation stays
 * silent. Each voice fixes its level from the shared volume and the velocity when its note starts
 * and, on a tail-off release, decays geometrically until it ends itself.
 */
#include "audio/TestSound.h"

#include <algorithm>
#include <cmath>

// Starts at 20, so a note at full velocity plays at amplitude 0.2 (20 × 1.0 × 0.01).
std::atomic<int> testSoundVolume { 20 };

namespace
{
constexpr int midiBufferBytes = 4096;
}

bool SineWaveVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<SineWaveSound*> (sound) != nullptr;
}

void SineWaveVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int)
{
    phase = 0.0;
    tailGain = 0.0;
    // Volume 0–100 times velocity 0–1, scaled by 0.01: volume 20 and velocity 0.5 give 0.1. It is
    // read once per note, so a volume change affects only notes started later.
    amplitude = testSoundVolume.load (std::memory_order_relaxed) * static_cast<double> (velocity) * 0.01;
    // Equal temperament from A4: note 69 gives 440 Hz, note 81 gives 880 Hz, and note 60 about
    // 261.6 Hz.
    const double frequency = 440.0 * std::pow (2.0, (midiNoteNumber - 69) / 12.0);
    // Radians per sample: 440 Hz at 44100 Hz gives about 0.0627.
    phaseIncrement = frequency / getSampleRate() * juce::MathConstants<double>::twoPi;
}

void SineWaveVoice::stopNote (float, bool allowTailOff)
{
    if (! allowTailOff)
    {
        endVoice();
        return;
    }
    // A release that comes during a tail keeps the current gain instead of jumping back to 1.
    // startNote resets tailGain to 0, which means held.
    if (tailGain == 0.0)
        tailGain = 1.0;
}

void SineWaveVoice::endVoice()
{
    clearCurrentNote();
    // A zero increment marks the voice as silent, so renderNextBlock returns at once.
    phaseIncrement = 0.0;
}

void SineWaveVoice::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (phaseIncrement == 0.0)
        return;

    // A phasor turned by the phase increment each sample: four
    // multiplications in place of a sine. It starts from the exact phase on
    // every call, so its rounding cannot build up over a long note.
    const double turnSin = std::sin (phaseIncrement);
    const double turnCos = std::cos (phaseIncrement);
    double sine = std::sin (phase);
    double cosine = std::cos (phase);

    const int numChannels = buffer.getNumChannels();
    // Fixed for the whole block. A release that arrives between blocks takes effect at the next
    // call.
    const bool releasing = tailGain > 0.0;
    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        // Added, not written, so the voices mix in the buffer that getNextAudioBlock cleared.
        const double value = sine * amplitude * (releasing ? tailGain : 1.0);
        for (int channel = 0; channel < numChannels; ++channel)
            buffer.addSample (channel, i, static_cast<float> (value));
        // Rotates (sine, cosine) by the increment using the angle-sum identities.
        const double nextSine = sine * turnCos + cosine * turnSin;
        cosine = cosine * turnCos - sine * turnSin;
        sine = nextSine;

        if (releasing)
        {
            tailGain *= releaseFactor;
            // 0.99^n falls to 0.005 after 528 samples (ln 0.005 / ln 0.99 ≈ 527.2), which is about
            // 12 ms at 44100 Hz.
            if (tailGain <= releaseEnd)
            {
                endVoice();
                return;
            }
        }
    }
    // Wrapped to one turn so the sin and cos of the phase at the next call stay accurate on a long
    // note.
    phase = std::fmod (phase + numSamples * phaseIncrement, juce::MathConstants<double>::twoPi);
}

// Keeps raw pointers to voices that the synthesiser owns, so isSilent can read them without taking
// its lock.
SynthAudioSource::SynthAudioSource (TimedMidiQueue::Clock clock) : midiQueue (clock)
{
    for (auto& voice : voices)
    {
        auto* v = new SineWaveVoice();
        synth.addVoice (v);
        voice = v;
    }
    synth.addSound (new SineWaveSound());
    // Used until prepareToPlay supplies the device rate.
    synth.setCurrentPlaybackSampleRate (initialSampleRate);
    // Every message acts at its own sample, not at the start of a sub-block.
    synth.setMinimumRenderingSubdivisionSize (1);
    // Reserves room up front, so filling the buffer on each block can reuse this storage.
    midiBlock.ensureSize (midiBufferBytes);
}

bool SynthAudioSource::isSilent() const
{
    return midiQueue.isIdle()
        && std::none_of (voices.begin(), voices.end(), [] (const SineWaveVoice* v) { return v->isVoiceActive(); });
}

void SynthAudioSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    // Blocks while the audio thread renders. The audio thread, in turn, skips a block rather than
    // wait here.
    const std::lock_guard<std::mutex> lock (prepareLock);
    synth.setCurrentPlaybackSampleRate (sampleRate);
    midiQueue.prepare (sampleRate, samplesPerBlockExpected);
}

void SynthAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // Cleared before trying the lock, so a skipped block outputs silence instead of stale samples.
    info.clearActiveBufferRegion();
    const std::unique_lock<std::mutex> lock (prepareLock, std::try_to_lock);
    if (! lock.owns_lock())
        return;
    midiBlock.clear();
    midiQueue.takeBlock (midiBlock, info.startSample, info.numSamples);
    synth.renderNextBlock (*info.buffer, midiBlock, info.startSample, info.numSamples);
}
