#pragma once

#include "engine/Host.h"

#include <array>
#include <atomic>
#include <cstdint>

enum ControllerType : int
{
    LaunchpadMk1 = 0,
    LaunchpadMk2 = 1,
    LaunchpadProXMini = 2,
    ApcMini = 3,
    GeneralController = 4,
    ScriptControlled = 5
};

constexpr int numControllerTypes = 6;

// The names the settings page lists, in the order of the values.
inline constexpr std::array<const char*, numControllerTypes> controllerTypeNames {
    "Novation Launchpad MK1 (Non-RGB)", "Novation Launchpad MK2 (RGB)", "Novation Launchpad Pro, X, MiniMK3",
    "Akai Professional APC mini", "General Controller", "JavaScript-Controlled"
};

// The controller type in use; the clock thread reads it, so it is atomic.
extern std::atomic<int> controllerType;

// Colour codes are kept per colour: Off, Red, Green, Amber.
constexpr int numPadColours = 4;

// Launchpad colours: brightness 0 low, 1 middle, 2 high, and the custom
// colour codes, used instead of the type's own when switched on.
extern std::uint8_t launchpadBrightness;
extern int launchpadUseCustomColour;
inline constexpr std::uint8_t defaultLaunchpadCustomColour[numPadColours] { 0, 5, 21, 9 };
extern std::uint8_t launchpadCustomColour[numPadColours];

// General Controller: its colour codes, Off sent as note-off, and the pacing
// intervals in milliseconds between LED messages at start/exit and at run time.
inline constexpr std::uint8_t defaultGeneralControllerColour[numPadColours] { 5, 0, 1, 6 };
extern std::uint8_t generalControllerColour[numPadColours];
extern std::uint8_t generalControllerOffSelect;
extern std::uint8_t generalControllerIntervalOn;
extern std::uint8_t generalControllerIntervalSE;
extern std::uint8_t generalControllerIntervalRT;

// Colour codes for the current type, and the messages that leave the
// controller clean at shut-down.
void buildColourCodes();

// The current type's tables: the logical pad of each incoming data byte (255
// for none), the data byte that lights each pad, and the code of each colour.
extern std::uint8_t inputMap[128];
extern std::uint8_t outputMap[80];
extern std::uint8_t colourCode[numPadColours];

// The input map and pad tables of the current controller type (and whether
// it leaves the clock output silent).
void buildPadTables();

// Sends the clean-up messages of the current type.
void clearController();

// The clean-up at exit: a Launchpad X or Mini MK3 is first returned to its
// standard mode.
void shutDownController();

// Sends the set-up messages of the current type to the controller output.
void initialiseController();

enum PadColour : int { Off = 0, Red = 1, Green = 2, Amber = 3 };

// A controller message decoded into a logical pad and a press (1) or release (0).
struct DecodedPad
{
    std::uint8_t pad;
    int event;
};

// False when the message is to be ignored.
bool decodeControllerMessage (std::uint8_t status, std::uint8_t data1, std::uint8_t data2, DecodedPad& decoded);
// The same for a controller type and an input map of 128 entries other than
// the current ones (a copy another thread decodes with).
bool decodePadMessage (int type, const std::uint8_t* map, std::uint8_t status, std::uint8_t data1,
                       std::uint8_t data2, DecodedPad& decoded);

// The message that shows `colour` on `pad` for the current type; false when
// the type sends nothing.
bool makeLedMessage (std::uint8_t pad, int colour, OutMessage& message);

// Switches to another controller type, cleaning up the old one first.
void applyControllerType (int newType);

// The pause after one LED message to a General Controller, through the
// host's sleep; nothing for the other types.
void paceLedMessage();
