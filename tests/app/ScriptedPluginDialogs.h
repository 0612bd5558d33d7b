#pragma once

#include "audio/PluginDialogs.h"

// Answers a slot's questions without windows and keeps its messages.
struct ScriptedPluginDialogs final : PluginDialogs
{
    struct Log
    {
        juce::StringArray warnings;
        juce::String patterns;
        juce::String typeMessage;
        juce::StringArray typeNames;
    };

    // By default the file answer is an empty string and the type answer is -1.
    ScriptedPluginDialogs (Log& l, juce::String file = {}, int type = -1)
        : log (l), fileAnswer (std::move (file)), typeAnswer (type) {}

    void showWarning (const juce::String& title, const juce::String& message) override
    {
        // Title and message are joined with "|", so one string compare checks both.
        log.warnings.add (title + "|" + message);
    }

    void chooseFile (const juce::File&, const juce::String& patterns,
                     std::function<void (const juce::String&)> done) override
    {
        log.patterns = patterns;
        done (fileAnswer);
    }

    void chooseType (const juce::String&, const juce::String& message, const juce::StringArray& names,
                     std::function<void (int)> done) override
    {
        log.typeMessage = message;
        log.typeNames = names;
        done (typeAnswer);
    }

    Log& log;
    juce::String fileAnswer;
    int typeAnswer;
};
