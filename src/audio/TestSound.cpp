#include "audio/TestSound.h"

std::atomic<int> testSoundVolume { 20 };
