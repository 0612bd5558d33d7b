#pragma once

#include <jack/jack.h>

// A JACK client of a test with one port, "in" or "out" after its direction,
// opened and activated at construction. Each cycle calls `process` with the
// port's buffer and the cycle's first frame. Make it the last member of its
// owner, so that it closes before anything its cycles use goes away.
class TestJackClient
{
public:
    using Process = void (*) (void* owner, void* buffer, jack_nframes_t frames, jack_nframes_t cycleStart);

    TestJackClient (const char* name, const char* type, unsigned long direction, Process p, void* o)
        : process (p), owner (o)
    {
        client = jack_client_open (name, JackNoStartServer, nullptr);
        if (client == nullptr)
            return;
        port = jack_port_register (client, direction == JackPortIsInput ? "in" : "out", type, direction, 0);
        jack_set_process_callback (client, run, this);
        jack_activate (client);
    }

    ~TestJackClient()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    TestJackClient (const TestJackClient&) = delete;
    TestJackClient& operator= (const TestJackClient&) = delete;

    bool isOpen() const { return client != nullptr && port != nullptr; }

private:
    static int run (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<TestJackClient*> (arg);
        self.process (self.owner, jack_port_get_buffer (self.port, frames), frames, jack_last_frame_time (self.client));
        return 0;
    }

    Process process;
    void* owner;
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
};
