/*
 * Shows the script host in a resizable window with the native title bar, sized to the host and
 * centred; closing it deletes only the window, never the host.
 */
#include "script/JavaScriptWindow.h"

#include "script/JavaScript.h"

JavaScriptWindow::JavaScriptWindow (JavaScript& host)
    : juce::DocumentWindow ("VELKA JavaScript Interpreter", juce::Colours::black, juce::DocumentWindow::closeButton)
{
    setUsingNativeTitleBar (true);
    setResizable (true, true);
    setContentNonOwned (&host, true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

void JavaScriptWindow::closeButtonPressed()
{
    delete this;
}
