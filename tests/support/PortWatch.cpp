// Prints each port registered or removed on the JACK server, one line each
// ("registered Velka:out_1"), until it gets SIGTERM or SIGINT. The argument
// is its client name.
#include "PortRegistrations.h"

#include <pthread.h>
#include <signal.h>
#include <cstdio>

namespace
{
void print (const std::string& line)
{
    std::printf ("%s\n", line.c_str());
    std::fflush (stdout);
}
} // namespace

int main (int argc, char** argv)
{
    // Blocked before JACK starts its threads, so that only sigwait takes them.
    sigset_t endSignals;
    sigemptyset (&endSignals);
    sigaddset (&endSignals, SIGTERM);
    sigaddset (&endSignals, SIGINT);
    pthread_sigmask (SIG_BLOCK, &endSignals, nullptr);

    PortRegistrations watch (argc > 1 ? argv[1] : "port-watch", print);
    if (! watch.isOpen())
    {
        std::fprintf (stderr, "port-watch: no JACK server\n");
        return 1;
    }
    int received = 0;
    sigwait (&endSignals, &received);
    return 0;
}
