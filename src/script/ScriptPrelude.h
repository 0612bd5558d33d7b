#pragma once

#include <juce_core/juce_core.h>

// The lines run before every script: one variable per event code, in the
// order of the codes, e.g. "var E_STARTUP\t\t= 1;\n".
juce::String buildScriptPrelude();

// Run after every script, also when it failed: copies back the three
// properties of `velka` that outlive a run.
inline const char* const scriptEpilogue = "velka.save(velka.regEvents, velka.staticInt, velka.showExecTime);";
