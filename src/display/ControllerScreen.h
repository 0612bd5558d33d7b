#pragma once

#include "app/MidiFileActions.h"
#include "display/ScreenFingers.h"
#include "display/ScreenGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

// One pad of the on-screen controller (or the spacer, index 80), painted in
// the colour last sent to the controller's LED, with its texts on top when
// "Display Information" is on. Pads never take mouse clicks.
class CSPad final : public juce::Component
{
public:
    explicit CSPad (int padIndex);
    void paint (juce::Graphics& g) override;

private:
    const int index;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CSPad)
};

// The on-screen controller: 80 pads laid out as on a Launchpad, played with
// the mouse, touch, the Alt and Ctrl keys as extra fingers, and the computer
// keyboard. A file dropped on it is imported into the current track.
class ControllerScreen final : public juce::Component,
                               public MidiFileDropTarget,
                               private juce::Timer
{
public:
    ControllerScreen();

    // The pad 0..79 whose bounds strictly contain the point, 255 for none.
    std::uint8_t padAtPoint (int x, int y) const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;
    void focusGained (juce::Component::FocusChangeType cause) override;
    void focusLost (juce::Component::FocusChangeType cause) override;
    void resized() override;

    static constexpr int initialSize = 400;

private:
    void timerCallback() override;

    juce::OwnedArray<CSPad> pads;
    ScreenFingers fingers; // releases what it holds when the screen goes
    juce::Point<int> lastMousePosition;
    bool focusTaken = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerScreen)
};

// The window of the on-screen controller; it deletes itself when closed.
class ControllerScreenWindow final : public juce::DocumentWindow
{
public:
    ControllerScreenWindow();
    ~ControllerScreenWindow() override;
    void closeButtonPressed() override;

private:
    ControllerScreen screen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerScreenWindow)
};

// Asks the open on-screen controller to redraw; any thread. Requests are
// coalesced into at most one repaint per display frame, and the calling
// thread never waits.
void requestControllerScreenRefresh();
