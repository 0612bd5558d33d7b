#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Runs the interpreter on a thread of its own with a large stack, so that a
// deeply recursing script meets the time limit long before the end of its
// stack (the interpreter recurses in C++ for every script call, and so does
// freeing a long chain of the script's objects; the message thread's stack is
// small on some systems). The stack is reserved, not taken, until used. The calling thread
// waits meanwhile and carries out every call the script makes into the
// program, so those still run on the message thread, one at a time.
namespace ScriptRunner
{
constexpr size_t stackSize = 512 * 1024 * 1024;

// Runs `job` on a script thread and serves its calls until it has ended.
void run (const std::function<void()>& job);

// Runs `call` on the thread that started the current run, or at once when
// called outside a script thread.
juce::var callOnHostThread (const std::function<juce::var()>& call);
}
