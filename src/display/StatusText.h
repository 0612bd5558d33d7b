#pragma once

#include <string>

// The two status lines of the main window, as 8-bit text.
std::string upperStatusText();
std::string lowerStatusText();

// The upper line's text in Command, Property and Scale mode.
std::string commandModeText();
std::string propertyModeText();
std::string scaleModeText();
