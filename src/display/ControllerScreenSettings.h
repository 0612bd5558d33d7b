#pragma once

// Whether the Controller Screen writes each pad's label and key name on it.
extern bool controllerScreenInfo;
