#pragma once

#include <string>

// Writes text to the program's standard output or standard error. A Windows
// program with a window has neither when started from a console; it then
// writes to the console it was started from, if any.
enum class ConsoleStream
{
    output,
    error
};

void writeConsoleText (ConsoleStream stream, const std::string& text);
