#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A JACK client of its own that records, for each of its MIDI input ports,
// the absolute frame and the first three bytes of every event that arrives. The
// storage is allocated up front; events past it are counted, not kept.
class ArrivalRecorder
{
public:
    struct Arrival
    {
        jack_nframes_t frame;
        std::uint8_t bytes[3];
    };

    ArrivalRecorder (const std::string& clientName, const std::vector<std::string>& portNames,
                     std::size_t capacityPerPort = 1 << 16);
    ~ArrivalRecorder();

    bool isOpen() const { return client != nullptr && ports.size() == portNames.size(); }
    std::string portName (std::size_t port) const; // "client:port"
    jack_client_t* jackClient() const { return client; }

    // Forgets everything recorded so far (while no cycle writes: call it
    // before the sender starts).
    void clear();
    std::vector<Arrival> arrivals (std::size_t port) const;

    // The first frame of each cycle and JACK's time of its start (us), for
    // telling the server's stalls apart from a sender's.
    struct Cycle
    {
        jack_nframes_t frame;
        jack_time_t usecs;
    };
    std::vector<Cycle> cycles() const;

private:
    static int process (jack_nframes_t frames, void* arg);

    struct Port
    {
        jack_port_t* port = nullptr;
        std::vector<Arrival> events;
        std::atomic<std::size_t> count { 0 };
    };

    jack_client_t* client = nullptr;
    std::vector<std::string> portNames;
    std::vector<std::unique_ptr<Port>> ports;
    std::vector<Cycle> cycleLog;
    std::atomic<std::size_t> cycleCount { 0 };
    std::atomic<bool> clearing { false };
};

// Whether a frame lies from `from` to `to` inclusive, across the counter's wrap.
inline bool inSpan (jack_nframes_t frame, jack_nframes_t from, jack_nframes_t to)
{
    return static_cast<std::int32_t> (frame - from) >= 0 && static_cast<std::int32_t> (to - frame) >= 0;
}

// The frames of the arrivals that match, from `from` to `to` inclusive.
template <typename Match>
std::vector<jack_nframes_t> framesWhere (const std::vector<ArrivalRecorder::Arrival>& arrivals, Match match,
                                         jack_nframes_t from, jack_nframes_t to)
{
    std::vector<jack_nframes_t> frames;
    for (const auto& a : arrivals)
        if (match (a) && inSpan (a.frame, from, to))
            frames.push_back (a.frame);
    return frames;
}

inline bool isMidiClock (const ArrivalRecorder::Arrival& a)
{
    return a.bytes[0] == 0xF8;
}
