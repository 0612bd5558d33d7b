#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Starts a program for a test, its standard output going to outputFile
// (or /dev/null when empty) and its error output to /dev/null. The child
// inherits no other open file of the test (such as a build lock), and it
// is ended when the test process dies. Returns its pid, or -1.
pid_t startChildProcess (const std::vector<std::string>& args, const std::string& outputFile = {});

// Sends SIGTERM, waits up to five seconds, then SIGKILL.
void stopChildProcess (pid_t pid);
