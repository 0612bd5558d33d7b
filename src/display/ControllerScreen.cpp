/*
 * Shows the controller as a grid of pad components, each filled with the colour last sent to its
 * LED. Mouse, touch, modifier and key events become pad presses through ScreenFingers and the
 * computer-keyboard handlers. Any thread may ask for a redraw by setting a flag, which a 60 Hz
 * timer clears before repainting, so many requests within one frame give one repaint. The window
 * owns the screen as a member and hands it to DocumentWindow without passing ownership.
 */
#include "display/ControllerScreen.h"

#include "app/ComputerKeyboard.h"
#include "controller/leds/LedFeedback.h"
#include "controller/input/PadInput.h"
#include "display/ControllerScreenSettings.h"
#include "display/PadLabels.h"

#include <atomic>

namespace
{
std::atomic<bool> refreshPending { false };

constexpr int framesPerSecond = 60;
constexpr float textHeight = 14.0f;
constexpr int textLeft = 1;
constexpr int firstBaseline = 11;

struct PadColours
{
    juce::Colour fill, text;
};

// Fill and text colour by the colour sent: Off, Red, Green, Amber.
const PadColours padColours[] {
    { juce::Colour (0xff808080), juce::Colour (0xffffffff) },
    { juce::Colour (0xffff0000), juce::Colour (0xff000000) },
    { juce::Colour (0xff00ff00), juce::Colour (0xff000000) },
    { juce::Colour (0xffffff00), juce::Colour (0xff000000) },
};

PadColours coloursOf (int sent)
{
    // An index outside the four colours paints nothing.
    if (sent < 0 || sent >= static_cast<int> (std::size (padColours)))
        return { juce::Colours::transparentBlack, juce::Colours::transparentBlack };
    return padColours[sent];
}

juce::String toText (const std::string& bytes)
{
    return juce::String::fromUTF8 (bytes.c_str(), static_cast<int> (bytes.size()));
}
} // namespace

void requestControllerScreenRefresh()
{
    refreshPending.store (true, std::memory_order_release);
}

CSPad::CSPad (int padIndex) : index (padIndex)
{
    setInterceptsMouseClicks (false, false);
}

void CSPad::paint (juce::Graphics& g)
{
    if (index >= numPads)
        return;

    const auto pad = static_cast<std::uint8_t> (index);
    const auto colours = coloursOf (sentColour[pad].load (std::memory_order_relaxed));
    g.setColour (colours.fill);
    // Pads below the top row are square; the top row and later pads are rounded with a radius of a
    // sixth of their width.
    if (pad < firstTopRowPad)
        g.fillRect (getLocalBounds());
    else
        g.fillRoundedRectangle (getLocalBounds().toFloat(), static_cast<float> (getWidth() / 6));

    if (! controllerScreenInfo)
        return;
    g.setColour (colours.text);
    g.setFont (juce::Font (textHeight));
    g.drawMultiLineText (toText (padLabel (pad) + "\n" + padKeyName (pad)), textLeft, firstBaseline, getWidth(),
                         juce::Justification::left, 0.0f);
}

ControllerScreen::ControllerScreen()
{
    setWantsKeyboardFocus (true);
    // Creates the components for indices 0..spacerIndex, the last being the spacer.
    for (int i = 0; i <= spacerIndex; ++i)
        addAndMakeVisible (pads.add (new CSPad (i)));
    setSize (initialSize, initialSize);
    startTimerHz (framesPerSecond);
}

std::uint8_t ControllerScreen::padAtPoint (int x, int y) const
{
    // Only the numPads real pads are tested, so the spacer is never reported as a hit.
    PadBounds bounds[numPads];
    for (int i = 0; i < numPads; ++i)
    {
        const auto b = pads[i]->getBounds();
        bounds[i] = { b.getX(), b.getY(), b.getWidth(), b.getHeight() };
    }
    return ::padAtPoint (bounds, x, y);
}

void ControllerScreen::mouseMove (const juce::MouseEvent& e)
{
    // Hovering takes keyboard focus, so key events reach the handlers below.
    if (! hasKeyboardFocus (false))
        grabKeyboardFocus();
    // Only the mouse's position is kept, because the modifier fingers press the pad under it.
    if (e.source.isMouse())
        lastMousePosition = e.getPosition();
}

void ControllerScreen::mouseDown (const juce::MouseEvent& e)
{
    // Only left clicks and touches press, and each source index tracks its own finger.
    if (! (e.mods.isLeftButtonDown() || e.source.isTouch()))
        return;
    const auto position = e.getPosition();
    fingers.sourceDown (e.source.getIndex(), padAtPoint (position.x, position.y));
}

void ControllerScreen::mouseDrag (const juce::MouseEvent& e)
{
    if (e.source.isMouse())
        lastMousePosition = e.getPosition();
}

void ControllerScreen::mouseUp (const juce::MouseEvent& e)
{
    // Releases whatever this source pressed, whichever button went up.
    fingers.sourceUp (e.source.getIndex());
}

void ControllerScreen::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    // Focus is taken once, at the first paint while the screen is showing.
    if (! focusTaken && isShowing())
    {
        focusTaken = true;
        grabKeyboardFocus();
    }
}

bool ControllerScreen::keyPressed (const juce::KeyPress& key)
{
    return computerKeyPressed (key);
}

bool ControllerScreen::keyStateChanged (bool isKeyDown)
{
    return computerKeyStateChanged (isKeyDown);
}

void ControllerScreen::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    // Modifiers that the computer keyboard consumes do not become fingers.
    if (computerModifierKeysChanged (modifiers))
        return;
    fingers.modifiersChanged (modifiers.isAltDown(), modifiers.isCtrlDown(),
                              padAtPoint (lastMousePosition.x, lastMousePosition.y));
}

void ControllerScreen::focusGained (juce::Component::FocusChangeType) {}

void ControllerScreen::focusLost (juce::Component::FocusChangeType)
{
    computerKeyboardFocusLost();
}

void ControllerScreen::resized()
{
    // The grid is fitted into a square of screenCells equal rows and columns, with each pad placed
    // at its padCell.
    const auto square = screenSquare (getWidth(), getHeight());

    juce::Grid grid;
    using Track = juce::Grid::TrackInfo;
    for (int i = 0; i < screenCells; ++i)
    {
        grid.templateColumns.add (Track (juce::Grid::Fr (1)));
        grid.templateRows.add (Track (juce::Grid::Fr (1)));
    }
    grid.columnGap = juce::Grid::Px (square.gap);
    grid.rowGap = juce::Grid::Px (square.gap);
    for (int i = 0; i <= spacerIndex; ++i)
    {
        const auto cell = padCell (i);
        grid.items.add (juce::GridItem (*pads[i]).withArea (cell.row, cell.column));
    }
    // The layout area is inset by two gaps on each side.
    grid.performLayout (juce::Rectangle<int> (square.x, square.y, square.side, square.side).reduced (2 * square.gap));
}

void ControllerScreen::timerCallback()
{
    // exchange clears the flag in the same step, so a request arriving during the repaint sets it
    // again for the next frame.
    if (refreshPending.exchange (false, std::memory_order_acq_rel))
        repaint();
}

ControllerScreenWindow::ControllerScreenWindow()
    : juce::DocumentWindow ("VELKA Controller Screen", juce::Colour (0xff000000), juce::DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);
    setResizable (true, true);
    // The screen is a member, so the window must neither own nor delete it.
    setContentNonOwned (&screen, true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

ControllerScreenWindow::~ControllerScreenWindow()
{
    // Detaches the screen before the member is destroyed.
    clearContentComponent();
}

void ControllerScreenWindow::closeButtonPressed()
{
    delete this;
}
