#pragma once

#include <string>
#include <sys/types.h>

// A private dummy JACK server for one test or benchmark: its own unique
// name, 48000 Hz, 256-frame periods unless told otherwise. While it runs,
// JACK_DEFAULT_SERVER names it, so every client of the process (and of its
// children) reaches it and no other. Stopped and the variable restored on
// destruction.
class PrivateJackServer
{
public:
    // Synchronous: each cycle waits for every client, so a peer that the
    // machine's load delays still reads every cycle (tests). Asynchronous:
    // JACK's usual mode, in which such a peer now and then misses a cycle and
    // what was sent in it (timing figures).
    enum class Mode
    {
        synchronous,
        asynchronous
    };

    explicit PrivateJackServer (Mode mode = Mode::synchronous, int period = periodFrames);
    ~PrivateJackServer();

    PrivateJackServer (const PrivateJackServer&) = delete;
    PrivateJackServer& operator= (const PrivateJackServer&) = delete;

    // Starts jackd and waits until a client can connect; false on failure.
    bool start();
    void stop();

    const std::string& name() const { return serverName; }

    // Holds the server still for `milliseconds` (no cycle runs) and lets it
    // go on, as a server kept from running by the system does; false when
    // it does not run.
    bool stall (int milliseconds);

    static constexpr int sampleRate = 48000;
    static constexpr int periodFrames = 256;

private:
    std::string serverName;
    Mode mode;
    int period;
    pid_t pid = -1;
    bool environmentSet = false;
    bool hadPreviousServer = false;
    std::string previousServer;
};
