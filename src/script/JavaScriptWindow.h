#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class JavaScript;

// Frames the script host, which it shows but does not own; deletes itself
// when its close button is pressed.
class JavaScriptWindow final : public juce::DocumentWindow
{
public:
    explicit JavaScriptWindow (JavaScript& host);

    void closeButtonPressed() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JavaScriptWindow)
};
