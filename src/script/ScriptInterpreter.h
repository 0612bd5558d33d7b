/*
  ==============================================================================

   This file is part of the JUCE library.
   Copyright (c) 2022 - Raw Material Software Limited

   JUCE is an open source library subject to commercial or open-source
   licensing.

   The code included in this file is provided under the terms of the ISC license
   http://www.isc.org/downloads/software-support-policy/isc-license. Permission
   To use, copy, modify, and/or distribute this software for any purpose with or
   without fee is hereby granted provided that the above copyright notice and
   this permission notice appear in all copies.

   JUCE IS PROVIDED "AS IS" WITHOUT ANY WARRANTY, AND ALL WARRANTIES, WHETHER
   EXPRESSED OR IMPLIED, INCLUDING MERCHANTABILITY AND FITNESS FOR PURPOSE, ARE
   DISCLAIMED.

  ==============================================================================
*/

#pragma once

#include <juce_core/juce_core.h>

// JUCE's JavaScript interpreter, made safe for scripts that a user writes:
// no script can end the program. Besides the time limit, a run is stopped
// with an error when it holds more memory than its budget, when it grows an
// array far past its end at once (a[1e8] = 1), and when a built-in that
// walks a value (JSON.stringify, trace, clone, comparison of arrays) meets
// one nested deeper than it can walk or containing itself; code nested
// deeper than the parser may go is refused. Its data is taken apart without
// recursion when it ends, so a long chain of objects frees with a small
// stack.
class ScriptInterpreter final
{
public:
    ScriptInterpreter();
    ~ScriptInterpreter();

    // Runs the code; a parse or run error comes back as the failed result.
    juce::Result execute (const juce::String& javascriptCode);

    juce::var evaluate (const juce::String& javascriptCode, juce::Result* errorMessage = nullptr);

    juce::var callFunction (const juce::Identifier& function, const juce::var::NativeFunctionArgs& args,
                            juce::Result* errorMessage = nullptr);

    juce::var callFunctionObject (juce::DynamicObject* objectScope, const juce::var& functionObject,
                                  const juce::var::NativeFunctionArgs& args, juce::Result* errorMessage = nullptr);

    // Makes the object known to scripts under the name; the interpreter keeps it.
    void registerNativeObject (const juce::Identifier& objectName, juce::DynamicObject* object);

    // The longest a single execute may run.
    juce::RelativeTime maximumExecutionTime;

    // The most memory a run may take beyond what the program held when it began.
    static constexpr std::size_t memoryBudget = 256u * 1024 * 1024;
    // How far past its end one assignment may grow an array.
    static constexpr int maxArrayGrowth = 1 << 20;
    // How deep a built-in walks a value, and how deep code may nest.
    static constexpr int maxNesting = 2000;

    // Stops the running code at its next statement; any thread.
    void stop() noexcept;

    const juce::NamedValueSet& getRootObjectProperties() const noexcept;

private:
    struct RootObject;
    const juce::ReferenceCountedObjectPtr<RootObject> root;
    void prepareTimeout() const noexcept;

    JUCE_DECLARE_NON_COPYABLE (ScriptInterpreter)
};
