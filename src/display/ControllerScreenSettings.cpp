/*
 * Pads show their label and key name until this is turned off.
 */
#include "display/ControllerScreenSettings.h"

bool controllerScreenInfo = true;
