/*
 * Each placement shows the caret and starts its blink timer while the owner has the focus, and
 * otherwise hides it and stops the timer. Each tick then toggles it, or rests it once the focus
 * has gone.
 */
#include "app/VelkaLookAndFeel.h"

FocusCaret::FocusCaret (juce::Component* keyFocusOwner) : juce::CaretComponent (keyFocusOwner), owner (keyFocusOwner) {}

void FocusCaret::setCaretPosition (const juce::Rectangle<int>& characterArea)
{
    setBounds (characterArea.withWidth (2));
    if (! focused())
    {
        rest();
        return;
    }
    setVisible (! blocked());
    blink.startTimer (blinkPeriodMs);
}

bool FocusCaret::focused() const
{
    // A caret with no owner counts as focused, so it keeps blinking.
    return owner == nullptr || owner->hasKeyboardFocus (false);
}

bool FocusCaret::blocked() const
{
    return owner != nullptr && owner->isCurrentlyBlockedByAnotherModalComponent();
}

void FocusCaret::rest()
{
    blink.stopTimer();
    setVisible (false);
}

void FocusCaret::tick()
{
    if (! focused())
        rest();
    else
        setVisible (! blocked() && ! isVisible());
}

juce::CaretComponent* VelkaLookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    return new FocusCaret (keyFocusOwner);
}
