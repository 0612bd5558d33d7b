#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// The "JACK" audio device type. Its devices are the other clients that
// have audio inputs; the sound card ("system") is the default. Opening one
// registers an output port "out_N" of our own JACK client for each chosen
// channel N and connects it to that client's Nth input. Our client is the
// one that carries the MIDI ports (JackSession): one process callback per
// period serves both, and every audio block starts at the first frame of
// its cycle. Null where JACK is not built in.
std::unique_ptr<juce::AudioIODeviceType> createJackAudioDeviceType();
