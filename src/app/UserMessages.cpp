/*
 * Sends a message to an asynchronous message box or, after setWindowless (true), as one "title:
 * text" line to the standard error.
 */
#include "app/UserMessages.h"

#include "app/ConsoleText.h"

#include <atomic>

namespace
{
// Starts false, so messages go to a box until setWindowless is called.
std::atomic<bool> windowless { false };
}

void UserMessages::setWindowless (bool w)
{
    windowless.store (w);
}

bool UserMessages::isWindowless()
{
    return windowless.load();
}

void UserMessages::show (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text)
{
    if (! isWindowless())
    {
        juce::AlertWindow::showMessageBoxAsync (icon, title, text, "OK");
        return;
    }
    writeConsoleText (ConsoleStream::error, (title + ": " + text + "\n").toStdString());
}
