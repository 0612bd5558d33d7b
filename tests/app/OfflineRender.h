#pragma once

#include "audio/TimedMidiQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Offline rendering of an audio source against a clock that the test moves:
// each block advances it by exactly the block's duration, so an event meant
// for time t lands at stream sample round((t - streamStart()) * rate).
struct OfflineRender
{
    static inline double now = 1000.0;
    static double clock() { return now; }

    OfflineRender (juce::AudioSource& s, double rate, int block, double latency)
        : source (s), sampleRate (rate), blockSize (block), latencySeconds (latency)
    {
        now = 1000.0;
        startTime = now - latencySeconds;
    }

    // The time at which stream sample 0 plays.
    double streamStart() const { return startTime; }
    double timeOfSample (long sample) const { return startTime + static_cast<double> (sample) / sampleRate; }

    // Renders `blocks` more blocks; appends channel 0 to `left`, channel 1 to
    // `right`, and returns `left`.
    const std::vector<float>& renderBlocks (int blocks)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            source.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
            for (int i = 0; i < blockSize; ++i)
            {
                left.push_back (buffer.getSample (0, i));
                right.push_back (buffer.getSample (1, i));
            }
            now += blockSize / sampleRate;
        }
        return left;
    }

    void renderSeconds (double seconds) { renderBlocks (static_cast<int> (std::ceil (seconds * sampleRate / blockSize))); }
    long samplesSoFar() const { return static_cast<long> (left.size()); }

    juce::AudioSource& source;
    double sampleRate;
    int blockSize;
    double latencySeconds;
    double startTime = 0.0;
    std::vector<float> left, right;
};

inline OutMessage shortMessage (std::uint8_t status, std::uint8_t data1, std::uint8_t data2, double time = -1.0)
{
    OutMessage m;
    m.bytes[0] = status;
    m.bytes[1] = data1;
    m.bytes[2] = data2;
    m.size = 3;
    m.time = time;
    return m;
}
