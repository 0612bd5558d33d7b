#pragma once

#include <atomic>

// Volume of the built-in test sound, 0 to 100; read by the audio thread when
// a note starts, written by the settings window.
extern std::atomic<int> testSoundVolume;
