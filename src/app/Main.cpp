#include "app/CommandLine.h"
#include "app/VelkaApplication.h"

JUCE_CREATE_APPLICATION_DEFINE (VelkaApplication)

// --help, --version and a wrong command line are answered on the console
// before anything of the user interface starts.
extern "C" JUCE_MAIN_FUNCTION
{
   #if JUCE_WINDOWS
    const auto args = juce::JUCEApplicationBase::getCommandLineParameterArray();
   #else
    const juce::StringArray args (argv + 1, argc - 1);
   #endif
    if (const auto status = CommandLine::answerWithoutStarting (args))
        return *status;

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (JUCE_MAIN_FUNCTION_ARGS);
}
