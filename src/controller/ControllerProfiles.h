#pragma once

#include <atomic>

enum ControllerType : int
{
    LaunchpadMk1 = 0,
    LaunchpadMk2 = 1,
    LaunchpadProXMini = 2,
    ApcMini = 3,
    GeneralController = 4,
    ScriptControlled = 5
};

constexpr int numControllerTypes = 6;

// The controller type in use; the clock thread reads it, so it is atomic.
extern std::atomic<int> controllerType;

// Colour codes for the current type, and the messages that leave the
// controller clean at shut-down.
void buildColourCodes();
void clearController();

// Sends the set-up messages of the current type to the controller output.
void initialiseController();
