#pragma once

// The names of the computer keys that play pads, shown on the Controller Screen.
void buildKeyNames();
