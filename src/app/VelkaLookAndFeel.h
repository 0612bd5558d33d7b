#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A text caret that is shown and blinks while its owner has the keyboard
// focus and no modal window blocks it, and that is hidden, its timer
// stopped, once the owner loses the focus. Every editor places its caret
// again when it gains or loses the focus, which starts or ends the blinking.
// JUCE's own caret keeps its blink timer running in every editor, focused or
// not, as long as the editor exists: the script window's editors, which live
// all run, would wake the program five times a second while nobody types.
class FocusCaret final : public juce::CaretComponent
{
public:
    explicit FocusCaret (juce::Component* keyFocusOwner);

    void setCaretPosition (const juce::Rectangle<int>& characterArea) override;

    bool isBlinking() const { return blink.isTimerRunning(); }

private:
    static constexpr int blinkPeriodMs = 380;

    // CaretComponent keeps its own timer to itself.
    struct Blink final : juce::Timer
    {
        explicit Blink (FocusCaret& c) : caret (c) {}
        void timerCallback() override { caret.tick(); }
        FocusCaret& caret;
    };

    bool focused() const;
    bool blocked() const;
    void rest();
    void tick();

    juce::Component* const owner;
    Blink blink { *this };
};

// JUCE's own look, with the caret above.
class VelkaLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;
};
