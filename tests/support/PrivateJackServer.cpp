/*
 * Runs a private jackd with the dummy driver under a name unique to this object, and points
 * JACK_DEFAULT_SERVER at it so that every client opened afterwards connects there. start saves any
 * earlier value of the variable, launches the child and polls with a probe client until it
 * answers. stop ends the child and restores or unsets the variable; the destructor calls it.
 */
#include "PrivateJackServer.h"

#include "ChildProcess.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace
{
// Together with the pid this makes names unique across processes and objects, such as
// "velka-test-4242-0", then "velka-test-4242-1".
std::atomic<int> serverCounter { 0 };

void quiet (const char*) {}

bool serverAnswers()
{
    // Keeps the probes that fail while jackd is still starting from printing errors.
    jack_set_error_function (quiet);
    jack_set_info_function (quiet);
    jack_status_t status {};
    auto* client = jack_client_open ("velka-probe", JackNoStartServer, &status);
    if (client == nullptr)
        return false;
    jack_client_close (client);
    return true;
}
} // namespace

PrivateJackServer::PrivateJackServer (Mode m, int period)
    : serverName ("velka-test-" + std::to_string (getpid()) + "-" + std::to_string (serverCounter++)), mode (m),
      period (period)
{
}

PrivateJackServer::~PrivateJackServer()
{
    stop();
}

bool PrivateJackServer::start()
{
    // A second start keeps the saved earlier value from being overwritten by this server's own
    // name.
    if (pid > 0)
        return true;

    if (const char* previous = std::getenv ("JACK_DEFAULT_SERVER"))
    {
        hadPreviousServer = true;
        previousServer = previous;
    }
    setenv ("JACK_DEFAULT_SERVER", serverName.c_str(), 1);
    environmentSet = true;

    std::vector<std::string> arguments { "jackd", "-n", serverName, "-d", "dummy", "-r", std::to_string (sampleRate),
                                         "-p", std::to_string (period) };
    // "-S" goes right after "jackd", before "-d", because the options after "-d" belong to the
    // driver.
    if (mode == Mode::synchronous)
        arguments.insert (arguments.begin() + 1, "-S");
    pid = startChildProcess (arguments);
    if (pid < 0)
        return false;

    // At most 100 tries 50 ms apart, about 5 s, before giving up.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        if (serverAnswers())
            return true;
        int status = 0;
        if (waitpid (pid, &status, WNOHANG) == pid)
        {
            // jackd has already exited, so the pid is cleared; the variable stays set until stop.
            pid = -1;
            return false;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    stop();
    return false;
}

bool PrivateJackServer::stall (int milliseconds)
{
    if (pid <= 0 || kill (pid, SIGSTOP) != 0)
        return false;
    std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
    return kill (pid, SIGCONT) == 0;
}

void PrivateJackServer::stop()
{
    stopChildProcess (pid);
    pid = -1;
    // A second stop, or one after a failed start, leaves the variable alone.
    if (! environmentSet)
        return;
    if (hadPreviousServer)
        setenv ("JACK_DEFAULT_SERVER", previousServer.c_str(), 1);
    else
        unsetenv ("JACK_DEFAULT_SERVER");
    environmentSet = false;
    hadPreviousServer = false;
}
