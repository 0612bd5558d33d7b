#include "audio/PluginTrial.h"

#include "audio/PluginHost.h"

#if JUCE_WINDOWS
 #include <windows.h>
 #include <thread>
#else
 #include <csignal>
 #include <unistd.h>
 #if JUCE_LINUX
  #include <sys/prctl.h>
 #endif
#endif

namespace plugintrial
{
namespace
{
// What the child writes once it has tried every plug-in of the file.
const juce::String finishedVerdict { "finished" };
constexpr int reapTimeoutMs = 1000;

juce::File& programFile()
{
    static juce::File program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    return program;
}

juce::int64 ownProcessId()
{
   #if JUCE_WINDOWS
    return static_cast<juce::int64> (GetCurrentProcessId());
   #else
    return static_cast<juce::int64> (getpid());
   #endif
}

// The child ends with the program that started it, even when that one is
// killed: a hanging plug-in must not keep running after it. False when the
// parent is already gone.
bool dieWithParent (juce::int64 parent)
{
   #if JUCE_LINUX
    prctl (PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before the request was made.
    return static_cast<juce::int64> (getppid()) == parent;
   #elif JUCE_WINDOWS
    const auto handle = OpenProcess (SYNCHRONIZE, FALSE, static_cast<DWORD> (parent));
    if (handle == nullptr)
        return false;
    std::thread ([handle]
    {
        WaitForSingleObject (handle, INFINITE);
        TerminateProcess (GetCurrentProcess(), 1);
    }).detach();
    return true;
   #else
    return static_cast<juce::int64> (getppid()) == parent;
   #endif
}

// The child answers no question and shows no message.
class NoDialogs final : public PluginDialogs
{
public:
    void showWarning (const juce::String&, const juce::String&) override {}
    void chooseFile (const juce::File&, const juce::String&, std::function<void (const juce::String&)> done) override { done ({}); }
    void chooseType (const juce::String&, const juce::String&, const juce::StringArray&, std::function<void (int)> done) override { done (-1); }
};
} // namespace

void setProgram (const juce::File& program)
{
    programFile() = program;
}

Outcome tryInChild (const juce::String& file, const juce::StringArray& formats)
{
    const juce::TemporaryFile verdict ("trial");
    juce::ChildProcess child;
    const juce::StringArray arguments { programFile().getFullPathName(), option, verdict.getFile().getFullPathName(),
                                        file, formats.joinIntoString (","), juce::String (ownProcessId()) };
    if (! child.start (arguments, 0))
        return Outcome::notRun;
    if (! child.waitForProcessToFinish (timeoutMs))
    {
        child.kill();
        child.waitForProcessToFinish (reapTimeoutMs);
        return Outcome::hung;
    }
    return verdict.getFile().loadFileAsString() == finishedVerdict ? Outcome::passed : Outcome::crashed;
}

bool isRequested (const juce::StringArray& parameters)
{
    return parameters.size() == 5 && parameters[0] == option;
}

int runInChild (const juce::StringArray& parameters)
{
    if (! dieWithParent (parameters[4].getLargeIntValue()))
        return 1;
    PluginHost host;
    host.tryFirst = nullptr;
    host.setDialogs (std::make_unique<NoDialogs>());
    host.tryEveryType (parameters[2], juce::StringArray::fromTokens (parameters[3], ",", {}));
    return juce::File (parameters[1]).replaceWithText (finishedVerdict) ? 0 : 1;
}
} // namespace plugintrial
