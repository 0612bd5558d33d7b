#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Where a track's notes and channel messages go.
enum OutputDestination : int
{
    destinationNone = 0,
    destinationTestSound = 1,
    destinationMidiOut = 2,
    destinationPlugin1 = 3,
    destinationPlugin4 = 6
};

constexpr int numPluginSlots = 4;

// Item k (1..6) of a routing list is destination k.
inline constexpr std::array<const char*, 6> routingNames { "Test Sound", "MIDI Out", "Plug-in 1", "Plug-in 2", "Plug-in 3", "Plug-in 4" };

// The word a plug-in slot picks up for a channel volume or program change:
// channel in bits 8..11, bit 12 marks a new value, the value in bits 0..6.
constexpr std::uint32_t pendingValueWord (std::uint8_t channel, std::uint8_t value)
{
    return (static_cast<std::uint32_t> (channel & 0x0F) + 16u) * 256u + (value & 0x7Fu);
}

// The most recent note switched off that lies outside the scale; pad 47
// auditions it. Playback writes it from the clock thread.
extern std::atomic<std::uint8_t> lastNote;

// A note switched off by playback, a preview or the key pads: when it is not
// in the scale's note list it becomes the note that pad 47 auditions.
void rememberSwitchedOffNote (std::uint8_t note);

void sendToTrack (std::uint8_t track, std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

// The same for one destination, whatever the tracks are routed to now (the
// note-off of a note that sounded before its track's routing changed).
void sendToDestination (int destination, std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
void startNote (std::uint8_t note, std::uint8_t velocity, std::uint8_t track);
void sendChannelSettings (std::uint8_t track, bool force);
void panic();
void changeRouting (std::uint8_t track, int destination);
