#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

// An editor for one row of computer keys: accepts only the keys that can be
// assigned, and takes its text into the setting only when it holds exactly
// the row's number of keys; otherwise it shows the setting again.
class KeyRowEditor final : public juce::TextEditor
{
public:
    static constexpr const char* assignableKeys = "1234567890QWERTYUIOPASDFGHJKLZXCVBNM,.+/-;[]";

    KeyRowEditor (std::string& setting, int keyCount);

    // Return or the loss of keyboard focus.
    void commit();

private:
    std::string& setting;
    const int keyCount;
};
