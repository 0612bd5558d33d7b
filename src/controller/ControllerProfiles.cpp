#include "controller/ControllerProfiles.h"

std::atomic<int> controllerType { LaunchpadMk1 };

// The controller profiles arrive with their own issue; until then these keep
// their final names and signatures and do nothing.
void buildColourCodes() {}
void clearController() {}
void initialiseController() {}
