#pragma once

#include <jack/jack.h>

#include <atomic>
#include <string>
#include <vector>

// A JACK client of its own with one audio input, "CLIENT:in", that records
// the absolute frame of every onset: the first sample above a threshold
// after a stretch of silence. The storage is allocated up front.
class OnsetRecorder
{
public:
    explicit OnsetRecorder (const std::string& clientName, std::size_t capacity = 1 << 14);
    ~OnsetRecorder();

    bool isOpen() const { return client != nullptr && port != nullptr; }
    std::vector<jack_nframes_t> onsets() const;

    // Quieter than any note's first samples, louder than a tail at its end.
    static constexpr float threshold = 0.003f;
    // A note's release is shorter than this (frames).
    static constexpr jack_nframes_t silenceFrames = 400;

private:
    static int process (jack_nframes_t frames, void* arg);

    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::vector<jack_nframes_t> frames;
    std::atomic<std::size_t> count { 0 };
    jack_nframes_t quietFor = 0; // process thread only
};
