/*
 * Forks and execs a test program with redirected standard streams, and ends it with SIGTERM, then
 * SIGKILL after five seconds.
 */
#include "ChildProcess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

pid_t startChildProcess (const std::vector<std::string>& args, const std::string& outputFile)
{
    // argv is built before fork, since the child may make only async-signal-safe calls.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    const char* output = outputFile.empty() ? "/dev/null" : outputFile.c_str();
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid != 0)
        return pid;

    // In the child: only async-signal-safe calls until exec.
    prctl (PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, the death signal would never come, so the child
    // quits.
    if (getppid() != parent)
        _exit (1);
    const int out = open (output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open ("/dev/null", O_RDWR);
    dup2 (null, STDIN_FILENO);
    dup2 (out, STDOUT_FILENO);
    dup2 (null, STDERR_FILENO);
    // Closes every descriptor from 3 up so the program inherits none of the test's files.
    syscall (SYS_close_range, 3u, ~0u, 0u);
    execvp (argv[0], argv.data());
    _exit (127);
}

void stopChildProcess (pid_t pid)
{
    if (pid <= 0)
        return;
    kill (pid, SIGTERM);
    int status = 0;
    // Polls 100 times at 50 ms, five seconds in all.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        if (waitpid (pid, &status, WNOHANG) != 0)
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    kill (pid, SIGKILL);
    waitpid (pid, &status, 0);
}
