#include "PrivateJackServer.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
std::atomic<int> serverCounter { 0 };

void quiet (const char*) {}

bool serverAnswers()
{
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

PrivateJackServer::PrivateJackServer()
    : serverName ("velka-test-" + std::to_string (getpid()) + "-" + std::to_string (serverCounter++))
{
}

PrivateJackServer::~PrivateJackServer()
{
    stop();
}

bool PrivateJackServer::start()
{
    if (pid > 0)
        return true;

    if (const char* previous = std::getenv ("JACK_DEFAULT_SERVER"))
    {
        hadPreviousServer = true;
        previousServer = previous;
    }
    setenv ("JACK_DEFAULT_SERVER", serverName.c_str(), 1);
    environmentSet = true;

    const auto rate = std::to_string (sampleRate);
    const auto period = std::to_string (periodFrames);
    const char* args[] = { "jackd", "-n", serverName.c_str(), "-d", "dummy",
                           "-r", rate.c_str(), "-p", period.c_str(), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int result = posix_spawnp (&pid, "jackd", &actions, nullptr, const_cast<char**> (args), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (result != 0)
    {
        pid = -1;
        return false;
    }

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        if (serverAnswers())
            return true;
        int status = 0;
        if (waitpid (pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            return false;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    stop();
    return false;
}

void PrivateJackServer::stop()
{
    if (pid > 0)
    {
        kill (pid, SIGTERM);
        int status = 0;
        for (int attempt = 0; attempt < 100 && waitpid (pid, &status, WNOHANG) == 0; ++attempt)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        if (waitpid (pid, &status, WNOHANG) == 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
        }
        pid = -1;
    }
    if (! environmentSet)
        return;
    if (hadPreviousServer)
        setenv ("JACK_DEFAULT_SERVER", previousServer.c_str(), 1);
    else
        unsetenv ("JACK_DEFAULT_SERVER");
    environmentSet = false;
    hadPreviousServer = false;
}
