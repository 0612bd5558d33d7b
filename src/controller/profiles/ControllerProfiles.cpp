/*
 * Translates between logical pads and the MIDI bytes of each supported controller type, and holds
 * each type's colour codes and its set-up and clean-up messages. applyControllerType clears the
 * old device, then stores the new type and rebuilds in this order: pad tables, set-up messages,
 * colour codes, a second clear and a full LED refresh. Incoming messages are decoded through
 * inputMap into a pad and a press or release. Outgoing LED messages are built from outputMap and
 * colourCode, and a General Controller is paced by sleeping after each one. The script-controlled
 * type maps no bytes to pads and gets no clean-up messages.
 */
#include "controller/profiles/ControllerProfiles.h"

#include "controller/leds/LedFeedback.h"
#include "engine/MidiClock.h"

std::atomic<int> controllerType { LaunchpadMk1 };

std::uint8_t launchpadBrightness = 2;
int launchpadUseCustomColour = 0;
std::uint8_t launchpadCustomColour[numPadColours] { defaultLaunchpadCustomColour[0], defaultLaunchpadCustomColour[1],
                                                   defaultLaunchpadCustomColour[2], defaultLaunchpadCustomColour[3] };
std::uint8_t generalControllerColour[numPadColours] { defaultGeneralControllerColour[0], defaultGeneralControllerColour[1],
                                                     defaultGeneralControllerColour[2], defaultGeneralControllerColour[3] };
std::uint8_t generalControllerOffSelect = 0;
std::uint8_t generalControllerIntervalOn = 0;
std::uint8_t generalControllerIntervalSE = 10;
std::uint8_t generalControllerIntervalRT = 1;

std::uint8_t inputMap[128];
std::uint8_t outputMap[numPads] {};
std::uint8_t colourCode[numPadColours] {};

namespace
{
// The input map's entry for a data byte that reaches no pad.
constexpr std::uint8_t noPad = 255;

// Launchpad MK1 codes: red brightness in bits 0-1, green in bits 4-5.
constexpr std::uint8_t mk1Colours[3][numPadColours] { { 0, 0x01, 0x10, 0x11 }, { 0, 0x02, 0x20, 0x22 }, { 0, 0x03, 0x30, 0x33 } };
// Palette entries of the RGB Launchpads, dimmest first.
constexpr std::uint8_t rgbColours[3][numPadColours] { { 0, 7, 23, 11 }, { 0, 6, 22, 10 }, { 0, 5, 21, 9 } };
constexpr std::uint8_t apcMiniColours[numPadColours] { 0, 3, 1, 5 };

constexpr std::uint8_t mk1Reset[] { 0xB0, 0x00, 0x00 };
constexpr std::uint8_t mk1XyLayout[] { 0xB0, 0x00, 0x01 };
constexpr std::uint8_t mk2Layout[] { 0xF0, 0x00, 0x20, 0x29, 0x02, 0x18, 0x22, 0x00, 0xF7 };
constexpr std::uint8_t proProgrammer[] { 0xF0, 0x00, 0x20, 0x29, 0x02, 0x10, 0x2C, 0x03, 0xF7 };
constexpr std::uint8_t xProgrammer[] { 0xF0, 0x00, 0x20, 0x29, 0x02, 0x0C, 0x0E, 0x01, 0xF7 };
constexpr std::uint8_t miniProgrammer[] { 0xF0, 0x00, 0x20, 0x29, 0x02, 0x0D, 0x0E, 0x01, 0xF7 };
constexpr std::uint8_t xStandard[] { 0xF0, 0x00, 0x20, 0x29, 0x02, 0x0C, 0x0E, 0x00, 0xF7 };
constexpr std::uint8_t miniStandard[] { 0xF0, 0x00, 0x20, 0x29, 0x02, 0x0D, 0x0E, 0x00, 0xF7 };

// The logical pad that data byte n of an incoming message means for a type.
constexpr std::uint8_t padForByte (int type, int n)
{
    switch (type)
    {
        case LaunchpadMk1:
            if (n / 16 < 8 && n % 16 < 8)
                return static_cast<std::uint8_t> (8 * (n / 16) + n % 16);
            if (n / 16 < 8 && n % 16 == 8)
                return static_cast<std::uint8_t> (72 + n / 16);
            return noPad;
        case LaunchpadMk2:
        case LaunchpadProXMini:
        {
            const int k = n / 10;
            const int x = n % 10;
            if (k >= 1 && k <= 8 && x >= 1 && x <= 8)
                return static_cast<std::uint8_t> (8 * (8 - k) + x - 1);
            if (k >= 1 && k <= 8 && x == 9)
                return static_cast<std::uint8_t> (72 + 8 - k);
            if (type == LaunchpadProXMini && n >= 91 && n <= 98)
                return static_cast<std::uint8_t> (64 + n - 91);
            return noPad;
        }
        case ApcMini:
            if (n < 64)
                return static_cast<std::uint8_t> (8 * (7 - n / 8) + n % 8);
            if (n < 72)
                return static_cast<std::uint8_t> (n);
            if (n >= 82 && n <= 89)
                return static_cast<std::uint8_t> (72 + n - 82);
            return noPad;
        case GeneralController:
            return n < numPads ? static_cast<std::uint8_t> (n) : noPad;
        default:
            return noPad;
    }
}

// Sends a three-byte channel message to the controller output.
void send (std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    host().sendToController (makeMessage (status, data1, data2, 3));
}

template <std::size_t N>
void sendSysex (const std::uint8_t (&bytes)[N])
{
    host().sendToController (makeSysex (bytes, N));
}

bool isLaunchpad (int type)
{
    return type == LaunchpadMk1 || type == LaunchpadMk2 || type == LaunchpadProXMini;
}

// Bytes that the map leads to no pad are rejected here, and so are wrapped controller numbers;
// otherwise decoded is filled in.
bool acceptPad (std::uint8_t pad, int event, DecodedPad& decoded)
{
    if (pad >= numPads)
        return false;
    decoded = { pad, event };
    return true;
}
} // namespace

void buildColourCodes()
{
    const int type = controllerType.load (std::memory_order_relaxed);
    // A brightness above 2 is treated as 2, the last row of the tables.
    const int brightness = launchpadBrightness < 3 ? launchpadBrightness : 2;
    const std::uint8_t* codes = nullptr;
    switch (type)
    {
        case LaunchpadMk1: codes = mk1Colours[brightness]; break;
        case LaunchpadMk2:
        // When the custom colour is switched on, it replaces the RGB palette at every brightness.
        case LaunchpadProXMini: codes = launchpadUseCustomColour != 0 ? launchpadCustomColour : rgbColours[brightness]; break;
        case ApcMini: codes = apcMiniColours; break;
        case GeneralController: codes = generalControllerColour; break;
        default: break;
    }
    // For the script-controlled type no codes are chosen, so colourCode keeps its earlier values.
    if (codes != nullptr)
        for (int c = 0; c < numPadColours; ++c)
            colourCode[c] = codes[c];
    requestFullLedRefresh();
}

void buildPadTables()
{
    const int type = controllerType.load (std::memory_order_relaxed);
    for (int n = 0; n < 128; ++n)
        inputMap[n] = padForByte (type, n);
    // The scan runs downwards, so when several bytes lead to the same pad, the lowest byte is the
    // one that lights it.
    for (int n = 127; n >= 0; --n)
        if (inputMap[n] < numPads)
            outputMap[inputMap[n]] = static_cast<std::uint8_t> (n);
    // The clock output is muted exactly while the script-controlled type is in use.
    midiClockMuted.store (type == ScriptControlled, std::memory_order_relaxed);
}

void initialiseController()
{
    switch (controllerType.load (std::memory_order_relaxed))
    {
        case LaunchpadMk1:
            send (mk1Reset[0], mk1Reset[1], mk1Reset[2]);
            send (mk1XyLayout[0], mk1XyLayout[1], mk1XyLayout[2]);
            break;
        case LaunchpadMk2:
            sendSysex (mk2Layout);
            break;
        case LaunchpadProXMini:
            // All three programmer-mode messages are sent because this one type covers the Pro,
            // the X and the Mini MK3.
            sendSysex (proProgrammer);
            sendSysex (xProgrammer);
            sendSysex (miniProgrammer);
            break;
        default:
            break;
    }
}

void clearController()
{
    const int type = controllerType.load (std::memory_order_relaxed);
    if (type == ScriptControlled)
        return;

    // Controllers 120 and 123 with value 0 are the standard MIDI All Sound Off and All Notes Off,
    // and they are sent on all 16 channels.
    for (std::uint8_t channel = 0; channel < 16; ++channel)
    {
        send (static_cast<std::uint8_t> (0xB0 | channel), 120, 0);
        send (static_cast<std::uint8_t> (0xB0 | channel), 123, 0);
    }

    for (std::uint8_t n = 0; n < 128; ++n)
    {
        // A General Controller gets its own Off code on every note, paced by the start/exit
        // interval when that is switched on. The other types get velocity 0.
        if (type == GeneralController)
        {
            send (0x90, n, generalControllerColour[Off]);
            if (generalControllerIntervalOn != 0)
                host().sleepMilliseconds (generalControllerIntervalSE);
        }
        else
        {
            send (0x90, n, 0);
        }
    }

    // Launchpads also take controller messages; on the MK1 and MK2 the top row is lit by
    // controller 40 + pad. So every controller number is set to 0 as well.
    if (isLaunchpad (type))
        for (std::uint8_t n = 0; n < 128; ++n)
            send (0xB0, n, 0);
}

void shutDownController()
{
    // The X and Mini MK3 are returned to standard mode before the clean-up messages are sent.
    if (controllerType.load (std::memory_order_relaxed) == LaunchpadProXMini)
    {
        sendSysex (xStandard);
        sendSysex (miniStandard);
    }
    clearController();
}

bool decodeControllerMessage (std::uint8_t status, std::uint8_t data1, std::uint8_t data2, DecodedPad& decoded)
{
    return decodePadMessage (controllerType.load (std::memory_order_relaxed), inputMap, status, data1, data2, decoded);
}

bool decodePadMessage (int type, const std::uint8_t* map, std::uint8_t status, std::uint8_t data1,
                       std::uint8_t data2, DecodedPad& decoded)
{
    // Keeps the index within the 128 entries of the map.
    if (data1 > 127)
        return false;
    // Only the upper nibble is kept, so messages on any channel are decoded. The APC mini is the
    // exception: it compares the whole status byte and so answers only channel 1.
    const int kind = status & 0xF0;
    const int pressed = data2 != 0 ? 1 : 0;

    switch (type)
    {
        case LaunchpadMk1:
        case LaunchpadMk2:
        case GeneralController:
            // A note-on with velocity 0 counts as a release. A controller message skips the map:
            // byte 104 gives pad 64, and bytes below 40 wrap round to 216 and above.
            if (kind == 0x90)
                return acceptPad (map[data1], pressed, decoded);
            if (kind == 0xB0)
                return acceptPad (static_cast<std::uint8_t> (data1 - 40), pressed, decoded);
            // A note-off is taken only when its velocity is 0.
            if (kind == 0x80 && data2 == 0)
                return acceptPad (map[data1], 0, decoded);
            return false;
        case LaunchpadProXMini:
            if (kind == 0x90 || kind == 0xB0)
                return acceptPad (map[data1], pressed, decoded);
            return false;
        case ApcMini:
            // Any note-on on channel 1 is a press, whatever its velocity.
            if (status == 0x90)
                return acceptPad (map[data1], 1, decoded);
            if (status == 0x80)
                return acceptPad (map[data1], 0, decoded);
            return false;
        default:
            return false;
    }
}

bool makeLedMessage (std::uint8_t pad, int colour, OutMessage& message)
{
    // Pads beyond the grid and colours outside Off..Amber produce no message.
    if (pad >= numPads || colour < Off || colour > Amber)
        return false;
    const std::uint8_t v = colourCode[colour];
    const std::uint8_t m = outputMap[pad];
    const bool topRow = pad >= 64 && pad < 72;

    switch (controllerType.load (std::memory_order_relaxed))
    {
        case LaunchpadMk1:
        case LaunchpadMk2:
            // On the MK1 and MK2 the top-row pads use controller 40 + pad, so pad 66 goes out as
            // controller 106. All other pads use a note-on.
            message = topRow ? makeMessage (0xB0, static_cast<std::uint8_t> (40 + pad), v, 3) : makeMessage (0x90, m, v, 3);
            return true;
        case LaunchpadProXMini:
            // On the Pro, X and Mini every pad from 64 up, the top row and the right column, is
            // lit by a controller message.
            message = makeMessage (pad >= 64 ? 0xB0 : 0x90, m, v, 3);
            return true;
        case ApcMini:
            message = makeMessage (0x90, m, v, 3);
            return true;
        case GeneralController:
            // With Off sent as note-off switched on, Off goes out as a note-off of velocity 0
            // instead of the Off code.
            message = (colour == Off && generalControllerOffSelect != 0) ? makeMessage (0x80, m, 0, 3) : makeMessage (0x90, m, v, 3);
            return true;
        default:
            return false;
    }
}

void applyControllerType (int newType)
{
    if (newType < 0 || newType >= numControllerTypes)
        return;
    // The clean-up runs under the old type first, so that device is left dark before the switch.
    clearController();
    controllerType.store (newType, std::memory_order_relaxed);
    // The tables are built before the set-up messages and colour codes, and a second clear follows
    // under the new type.
    buildPadTables();
    initialiseController();
    buildColourCodes();
    clearController();
    // Only now: a frame sent during the clean-up would have used up the
    // refresh, and the clean-up then blanked the pads it lit.
    requestFullLedRefresh();
}

void paceLedMessage()
{
    if (controllerType.load (std::memory_order_relaxed) != GeneralController)
        return;
    // The start/exit interval applies, when switched on, until two frames have gone out. After
    // that the run-time interval applies.
    const bool startOrExit = generalControllerIntervalOn != 0 && framesSent < 2;
    host().sleepMilliseconds (startOrExit ? generalControllerIntervalSE : generalControllerIntervalRT);
}
