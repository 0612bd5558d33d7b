/*
 * Checks that, with VelkaLookAndFeel, only the focused text editor's FocusCaret blinks. A desktop
 * window holds two editors, and focus is moved between them by pumping messages until the window
 * system grants it. The caret's visibility changes are then counted over a stretch of time. A
 * blinking caret must change at least twice within 1.2 s, and a caret without focus must stay
 * hidden and report that it is not blinking.
 */
#include <gtest/gtest.h>

#include "MessagePump.h"

#include "app/VelkaLookAndFeel.h"

#include <cstdlib>

namespace
{
using namespace std::chrono_literals;

// Searches the component tree depth first and returns the first FocusCaret found, or null when
// there is none.
FocusCaret* findCaret (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* caret = dynamic_cast<FocusCaret*> (child))
            return caret;
        if (auto* inner = findCaret (*child))
            return inner;
    }
    return nullptr;
}

// A window of two editors with the program's look.
struct TwoEditors final : juce::Component
{
    TwoEditors()
    {
        setLookAndFeel (&look);
        for (auto* e : { &first, &second })
        {
            e->setText ("text");
            addAndMakeVisible (*e);
        }
        setSize (200, 80);
        first.setBounds (0, 0, 200, 40);
        second.setBounds (0, 40, 200, 40);
    }
    // The look is detached before the look member is destroyed, so the window is not left pointing
    // at it.
    ~TwoEditors() override { setLookAndFeel (nullptr); }

    VelkaLookAndFeel look;
    juce::TextEditor first, second;
};

// Asks until the window system has given the focus (the window may not be
// ready for it at once).
bool focus (juce::TextEditor& editor)
{
    // Returns false if the focus has not arrived within five seconds.
    return pumpUntil ([&]
    {
        if (! editor.hasKeyboardFocus (false))
            editor.grabKeyboardFocus();
        return editor.hasKeyboardFocus (false);
    }, 5s);
}

// Counts the caret's changes of visibility while messages are pumped.
int visibilityChangesWithin (juce::CaretComponent& caret, std::chrono::milliseconds time)
{
    int changes = 0;
    bool shown = caret.isVisible();
    pumpUntil ([&]
    {
        if (caret.isVisible() != shown)
        {
            shown = caret.isVisible();
            ++changes;
        }
        // The predicate never ends the wait early, so the whole time is pumped and visibility is
        // sampled at each poll.
        return false;
    }, time);
    return changes;
}

// Needs a display (ctest runs it under its own Xvfb as app_focus_caret).
TEST (FocusCaretTest, OnlyTheFocusedEditorsCaretBlinks)
{
    // Skipped rather than failed where no display is set.
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    TwoEditors window;
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }, 5s));

    ASSERT_TRUE (focus (window.first));
    auto* firstCaret = findCaret (window.first);
    auto* secondCaret = findCaret (window.second);
    ASSERT_NE (firstCaret, nullptr);
    ASSERT_NE (secondCaret, nullptr);

    EXPECT_GE (visibilityChangesWithin (*firstCaret, 1200ms), 2) << "the focused caret does not blink";
    EXPECT_FALSE (secondCaret->isVisible());
    EXPECT_FALSE (secondCaret->isBlinking()) << "an editor without the focus keeps a timer running";

    ASSERT_TRUE (focus (window.second));
    EXPECT_FALSE (firstCaret->isVisible());
    EXPECT_EQ (visibilityChangesWithin (*firstCaret, 1000ms), 0) << "a caret without the focus shows";
    EXPECT_FALSE (firstCaret->isBlinking());
    EXPECT_GE (visibilityChangesWithin (*secondCaret, 1200ms), 2);

    // Losing the focus altogether must also hide the caret and stop its timer.
    window.second.giveAwayKeyboardFocus();
    pumpMessages();
    EXPECT_FALSE (secondCaret->isVisible());
    EXPECT_FALSE (secondCaret->isBlinking());
}
} // namespace
