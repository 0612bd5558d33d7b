#pragma once

// The controller types: colour codes for the current type, and the messages
// that leave the controller clean at shut-down.
void buildColourCodes();
void clearController();
