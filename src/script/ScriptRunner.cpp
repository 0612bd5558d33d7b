#include "script/ScriptRunner.h"

#include <atomic>

namespace
{
// The hand-over between the waiting thread and the script thread: one call
// at a time, then the end of the job.
struct RunContext
{
    juce::WaitableEvent wake;
    juce::WaitableEvent callDone;
    const std::function<juce::var()>* call = nullptr;
    juce::var result;
    // Set by the script thread while the waiting thread may be reading it
    // after a call it carried out.
    std::atomic<bool> finished { false };
};

thread_local RunContext* currentRun = nullptr;

class ScriptThread final : public juce::Thread
{
public:
    ScriptThread (RunContext& c, const std::function<void()>& j)
        : juce::Thread ("Script", ScriptRunner::stackSize), context (c), job (j)
    {
    }

    void run() override
    {
        currentRun = &context;
        job();
        currentRun = nullptr;
        context.finished = true;
        context.wake.signal();
    }

private:
    RunContext& context;
    const std::function<void()>& job;
};
} // namespace

void ScriptRunner::run (const std::function<void()>& job)
{
    RunContext context;
    ScriptThread thread (context, job);
    if (! thread.startThread())
    {
        job();
        return;
    }

    for (;;)
    {
        context.wake.wait (-1);
        if (context.call != nullptr)
        {
            context.result = (*context.call)();
            context.call = nullptr;
            context.callDone.signal();
        }
        if (context.finished)
            break;
    }
    thread.waitForThreadToExit (-1);
}

juce::var ScriptRunner::callOnHostThread (const std::function<juce::var()>& call)
{
    auto* context = currentRun;
    if (context == nullptr)
        return call();

    context->call = &call;
    context->wake.signal();
    context->callDone.wait (-1);
    return std::move (context->result);
}
