#pragma once

#include <string>

// The two status lines of the main window, as 8-bit text.
std::string upperStatusText();
std::string lowerStatusText();
