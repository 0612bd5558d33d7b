/*
 * Records the absolute JACK frame of each onset on one audio input: a sample whose magnitude
 * reaches threshold after at least silenceFrames quieter samples. The process callback stores
 * frames into a preallocated vector and publishes the count with release order. onsets() reads
 * that count with acquire order and returns a copy of what is stored.
 */
#include "OnsetRecorder.h"

#include <algorithm>
#include <cmath>

OnsetRecorder::OnsetRecorder (const std::string& clientName, std::size_t capacity) : frames (capacity)
{
    jack_status_t status {};
    client = jack_client_open (clientName.c_str(), JackNoStartServer, &status);
    if (client == nullptr)
        return;
    port = jack_port_register (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (port == nullptr)
        return;
    jack_set_process_callback (client, process, this);
    jack_activate (client);
}

OnsetRecorder::~OnsetRecorder()
{
    if (client != nullptr)
        jack_client_close (client);
}

std::vector<jack_nframes_t> OnsetRecorder::onsets() const
{
    // count keeps rising past capacity, so it is clamped to the vector's size.
    const auto n = std::min (count.load (std::memory_order_acquire), frames.size());
    return { frames.begin(), frames.begin() + static_cast<std::ptrdiff_t> (n) };
}

int OnsetRecorder::process (jack_nframes_t numFrames, void* arg)
{
    auto& self = *static_cast<OnsetRecorder*> (arg);
    const auto* samples = static_cast<const float*> (jack_port_get_buffer (self.port, numFrames));
    const auto start = jack_last_frame_time (self.client);
    for (jack_nframes_t i = 0; i < numFrames; ++i)
    {
        if (std::abs (samples[i]) < threshold)
        {
            // Saturates at silenceFrames, so a long silence cannot overflow the counter.
            self.quietFor = std::min (self.quietFor + 1, silenceFrames);
            continue;
        }
        if (self.quietFor >= silenceFrames)
        {
            const auto n = self.count.load (std::memory_order_relaxed);
            if (n < self.frames.size())
                self.frames[n] = start + i;
            self.count.store (n + 1, std::memory_order_release);
        }
        self.quietFor = 0;
    }
    return 0;
}
