#include "app/VelkaApplication.h"

START_JUCE_APPLICATION (VelkaApplication)
