#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The questions and messages of a plug-in slot. The application shows them
// in windows (WindowPluginDialogs); tests answer them directly.
class PluginDialogs
{
public:
    virtual ~PluginDialogs() = default;

    // An asynchronous alert with the warning icon and an "OK" button.
    virtual void showWarning (const juce::String& title, const juce::String& message) = 0;

    // Asks for a plug-in file or bundle; `done` gets the full path of the
    // first pick, or empty text when cancelled.
    virtual void chooseFile (const juce::File& startFolder, const juce::String& patterns,
                             std::function<void (const juce::String&)> done) = 0;

    // Lets the user pick one of several plug-ins of a file; `done` gets its
    // position, or -1 for "Cancel".
    virtual void chooseType (const juce::String& title, const juce::String& message,
                             const juce::StringArray& names, std::function<void (int)> done) = 0;
};

class WindowPluginDialogs final : public PluginDialogs
{
public:
    void showWarning (const juce::String& title, const juce::String& message) override;
    void chooseFile (const juce::File& startFolder, const juce::String& patterns,
                     std::function<void (const juce::String&)> done) override;
    void chooseType (const juce::String& title, const juce::String& message,
                     const juce::StringArray& names, std::function<void (int)> done) override;

private:
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<juce::AlertWindow> typeChooser;
};
