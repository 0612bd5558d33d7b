#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// A plug-in file is tried in a child process before a slot loads it: the
// child (this program, started with `option`) scans the file as the slot
// would, loads every plug-in found, renders a block with each and then
// leaves a verdict. A plug-in that crashes there, or keeps the child busy
// for longer than `timeoutMs`, would have taken this program down or
// frozen it. The child ends with this program, however that ends.
namespace plugintrial
{
inline constexpr const char* option = "--try-plugin";
constexpr int timeoutMs = 10000;

enum class Outcome
{
    passed,  // the child finished, whether or not it found and loaded anything
    crashed, // the child ended without its verdict
    hung,    // the child was still busy at the time limit and was ended
    notRun   // no child could be started
};

// Message thread; waits for the child. `formats`: our format names, in the
// order the file is scanned with them.
Outcome tryInChild (const juce::String& file, const juce::StringArray& formats);

// The program started as the child: this one, unless set otherwise (a
// test binary names the application's).
void setProgram (const juce::File& program);

// Whether the command line asks for a trial; in the child, the trial's
// work, given the command line's parameters; returns the exit code.
bool isRequested (const juce::StringArray& parameters);
int runInChild (const juce::StringArray& parameters);
} // namespace plugintrial
