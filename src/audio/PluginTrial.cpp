#include "audio/PluginTrial.h"

#include "audio/PluginHost.h"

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
                                        file, formats.joinIntoString (",") };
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
    return parameters.size() == 4 && parameters[0] == option;
}

int runInChild (const juce::StringArray& parameters)
{
    PluginHost host;
    host.tryFirst = nullptr;
    host.setDialogs (std::make_unique<NoDialogs>());
    host.tryEveryType (parameters[2], juce::StringArray::fromTokens (parameters[3], ",", {}));
    return juce::File (parameters[1]).replaceWithText (finishedVerdict) ? 0 : 1;
}
} // namespace plugintrial
