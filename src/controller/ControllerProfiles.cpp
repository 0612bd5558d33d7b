/*
 * Defines the controller settings shared across the program: the controller type, atomic and
 * starting as LaunchpadMk1, the Launchpad brightness and custom colour, and the general
 * controller's colours, off-select and interval values.
 */
#include "controller/ControllerProfiles.h"

std::atomic<int> controllerType { LaunchpadMk1 };

std::uint8_t launchpadBrightness = 2;
int launchpadUseCustomColour = 0;
// Both colour arrays start from the first four entries of their defaults; any entries past the
// fourth are zero.
std::uint8_t launchpadCustomColour[numPadColours] { defaultLaunchpadCustomColour[0], defaultLaunchpadCustomColour[1],
                                                   defaultLaunchpadCustomColour[2], defaultLaunchpadCustomColour[3] };
std::uint8_t generalControllerColour[numPadColours] { defaultGeneralControllerColour[0], defaultGeneralControllerColour[1],
                                                     defaultGeneralControllerColour[2], defaultGeneralControllerColour[3] };
std::uint8_t generalControllerOffSelect = 0;
std::uint8_t generalControllerIntervalOn = 0;
std::uint8_t generalControllerIntervalSE = 10;
std::uint8_t generalControllerIntervalRT = 1;

// The controller profiles arrive with their own issue; until then these keep
// their final names and signatures and do nothing.
void buildColourCodes() {}
void buildPadTables() {}
void clearController() {}
void initialiseController() {}
bool decodeControllerMessage (std::uint8_t, std::uint8_t, std::uint8_t, DecodedPad&) { return false; }
bool makeLedMessage (std::uint8_t, int, OutMessage&) { return false; }
void applyControllerType (int) {}
void paceLedMessage() {}
