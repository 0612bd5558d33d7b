/*
 * Exercises the per-type controller profiles: how an incoming message decodes to a pad and event,
 * how a pad and colour become an LED message, and what each type sends at set-up, clean-up and
 * exit. It also covers how a type switch orders those messages and how LED messages are paced. The
 * fixture resets the shared colour, brightness and pacing globals in SetUp and returns to the
 * LaunchpadMk1 tables in TearDown. Output is read from a RecordingHost, which keeps each message
 * sent to the Controller port along with a simulated clock.
 */
#include "RecordingHost.h"

#include "controller/profiles/ControllerProfiles.h"
#include "controller/leds/LedFeedback.h"
#include "engine/MidiClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

class ControllerProfilesTest : public ::testing::Test
{
protected:
    // Restores every setting the tests change: brightness 2, custom colours off, both colour
    // tables at their defaults, off-select and pacing off, intervals 10 and 1, and framesSent 0.
    void SetUp() override
    {
        launchpadBrightness = 2;
        launchpadUseCustomColour = 0;
        for (int c = 0; c < numPadColours; ++c)
        {
            launchpadCustomColour[c] = defaultLaunchpadCustomColour[c];
            generalControllerColour[c] = defaultGeneralControllerColour[c];
        }
        generalControllerOffSelect = 0;
        generalControllerIntervalOn = 0;
        generalControllerIntervalSE = 10;
        generalControllerIntervalRT = 1;
        framesSent = 0;
    }

    // Leaves the type and its tables on LaunchpadMk1 after each test, whichever type the test
    // ended on.
    void TearDown() override { use (LaunchpadMk1); }

    // Sets the type and then rebuilds the pad tables and colour codes for it. Tests that change
    // brightness or the custom-colour switch write them before calling use.
    static void use (int type)
    {
        controllerType = type;
        buildPadTables();
        buildColourCodes();
    }

    // One Bytes entry per message the recorder saw on the Controller port, in the order sent.
    std::vector<Bytes> controllerBytes() const { return recorder.bytesOn (RecordingHost::Port::Controller); }

    RecordingHost recorder;
};

// One message to decode under one type. Pad -1 means the decoder must reject it, and event is
// compared only when the message is accepted.
struct DecodeCase
{
    int type;
    std::uint8_t status, data1, data2;
    int pad; // -1: ignored
    int event;
};

// On the MK1 the note's high nibble is the row and the low nibble the column, so 0x77 is row 7
// column 7, pad 7 * 8 + 7 = 63. Column 8 gives the right-column pads: 0x08 is pad 72 and 0x78 is
// 79. On the MK2 note 81 is pad 0 and note 11 pad 56, the rows counting down. The APC mini counts
// up instead, note 56 being pad 0 and note 0 pad 56.
TEST_F (ControllerProfilesTest, DecodesEveryTypeByItsRules)
{
    const DecodeCase cases[] {
        // Launchpad MK1: X-Y notes, the right column at x = 8, top row as controllers 104..111.
        { LaunchpadMk1, 0x90, 0x00, 127, 0, Press },
        { LaunchpadMk1, 0x90, 0x77, 127, 63, Press },
        { LaunchpadMk1, 0x90, 0x25, 0, 21, Release },
        { LaunchpadMk1, 0x90, 0x08, 127, 72, Press },
        { LaunchpadMk1, 0x90, 0x78, 127, 79, Press },
        { LaunchpadMk1, 0x90, 0x09, 127, -1, 0 },
        { LaunchpadMk1, 0x9F, 0x11, 5, 9, Press },      // the channel is not looked at
        { LaunchpadMk1, 0xB0, 104, 127, 64, Press },
        { LaunchpadMk1, 0xB0, 111, 0, 71, Release },
        { LaunchpadMk1, 0xB0, 120, 127, -1, 0 },        // pad 80
        { LaunchpadMk1, 0xB0, 10, 127, -1, 0 },         // wraps to 226
        { LaunchpadMk1, 0xB0, 40, 127, 0, Press },      // any controller number below 120 is a pad
        { LaunchpadMk1, 0x80, 0x00, 64, -1, 0 },        // note-off with velocity is ignored
        { LaunchpadMk1, 0x80, 0x00, 0, 0, Release },
        { LaunchpadMk1, 0xE0, 0x00, 64, -1, 0 },
        { LaunchpadMk1, 0xA0, 0x00, 64, -1, 0 },
        // Launchpad MK2: 10 k + x, right column at x = 9.
        { LaunchpadMk2, 0x90, 81, 127, 0, Press },
        { LaunchpadMk2, 0x90, 88, 127, 7, Press },
        { LaunchpadMk2, 0x90, 11, 127, 56, Press },
        { LaunchpadMk2, 0x90, 89, 127, 72, Press },
        { LaunchpadMk2, 0x90, 19, 0, 79, Release },
        { LaunchpadMk2, 0x90, 10, 127, -1, 0 },
        { LaunchpadMk2, 0x90, 91, 127, -1, 0 },
        { LaunchpadMk2, 0xB0, 104, 127, 64, Press },
        { LaunchpadMk2, 0x80, 81, 0, 0, Release },
        { LaunchpadMk2, 0x80, 81, 1, -1, 0 },
        // Launchpad Pro / X / Mini: notes and controllers share the map; 91..98 top row.
        { LaunchpadProXMini, 0x90, 81, 127, 0, Press },
        { LaunchpadProXMini, 0xB0, 91, 127, 64, Press },
        { LaunchpadProXMini, 0xB0, 98, 0, 71, Release },
        { LaunchpadProXMini, 0xB0, 89, 127, 72, Press },
        { LaunchpadProXMini, 0xB0, 104, 127, -1, 0 },
        { LaunchpadProXMini, 0x80, 81, 0, -1, 0 },
        { LaunchpadProXMini, 0xE0, 81, 0, -1, 0 },
        { LaunchpadProXMini, 0xA0, 81, 10, -1, 0 },
        { LaunchpadProXMini, 0xD0, 81, 10, -1, 0 },
        // APC mini: the grid bottom up, press and release by the exact status.
        { ApcMini, 0x90, 56, 127, 0, Press },
        { ApcMini, 0x90, 0, 0, 56, Press },             // velocity 0 is still a press
        { ApcMini, 0x80, 63, 0, 7, Release },
        { ApcMini, 0x90, 64, 127, 64, Press },
        { ApcMini, 0x90, 71, 127, 71, Press },
        { ApcMini, 0x90, 82, 127, 72, Press },
        { ApcMini, 0x90, 89, 127, 79, Press },
        { ApcMini, 0x90, 98, 127, -1, 0 },              // its shift button
        { ApcMini, 0x90, 72, 127, -1, 0 },
        { ApcMini, 0x91, 56, 127, -1, 0 },              // another channel
        { ApcMini, 0xB0, 56, 127, -1, 0 },
        // General Controller: note n is pad n.
        { GeneralController, 0x90, 0, 1, 0, Press },
        { GeneralController, 0x90, 79, 0, 79, Release },
        { GeneralController, 0x90, 80, 1, -1, 0 },
        { GeneralController, 0xB0, 111, 1, 71, Press },
        { GeneralController, 0x80, 5, 0, 5, Release },
        { GeneralController, 0x80, 5, 3, -1, 0 },
        // The script-controlled type decodes nothing; data bytes above 127 never index the map.
        { ScriptControlled, 0x90, 0, 127, -1, 0 },
        { LaunchpadMk2, 0x90, 200, 127, -1, 0 },
    };

    for (const auto& c : cases)
    {
        use (c.type);
        // Filled with values no case expects, so an accepted message must overwrite both fields to
        // pass.
        DecodedPad decoded { 200, 9 };
        const bool accepted = decodeControllerMessage (c.status, c.data1, c.data2, decoded);
        SCOPED_TRACE (testing::Message() << "type " << c.type << " " << std::hex << int (c.status) << " " << std::dec
                                         << int (c.data1) << " " << int (c.data2));
        // Acceptance must match whether the case expects a pad; ASSERT stops the test at the first
        // mismatch.
        ASSERT_EQ (accepted, c.pad >= 0);
        if (accepted)
        {
            EXPECT_EQ (decoded.pad, c.pad);
            EXPECT_EQ (decoded.event, c.event);
        }
    }
}

// Every pad of every type that has an input map decodes back from the byte
// its LED message uses: the output map is the input map's inverse.
TEST_F (ControllerProfilesTest, OutputMapInvertsTheInputMap)
{
    // ScriptControlled is left out because it decodes nothing, as the decode table shows.
    for (int type : { LaunchpadMk1, LaunchpadMk2, LaunchpadProXMini, ApcMini, GeneralController })
    {
        use (type);
        for (std::uint8_t pad = 0; pad < 80; ++pad)
        {
            // On the MK1 and MK2 the top row is sent by controllers 104 to 111, as the LED cases
            // show with pad 64 going out as 0xB0 104, so no round trip through the map is checked
            // for those pads.
            if ((type == LaunchpadMk1 || type == LaunchpadMk2) && pad >= 64 && pad < 72)
                continue; // lit by controller number, not through the map
            SCOPED_TRACE (testing::Message() << "type " << type << " pad " << int (pad));
            // For example, the MK2 sends pad 0 as note 81, and note 81 decodes to pad 0.
            EXPECT_EQ (inputMap[outputMap[pad]], pad);
        }
    }
}

struct LedCase
{
    int type;
    int brightness;
    int custom;
    std::uint8_t pad;
    int colour;
    Bytes expected; // empty: nothing is sent
};

TEST_F (ControllerProfilesTest, LedMessagesForEveryTypeAndColourSetting)
{
    // Distinct values make each expected byte show which table it came from: 1, 72, 87 and 96 for
    // the Launchpad custom colours and 12 to 15 for the General Controller.
    launchpadCustomColour[Off] = 1;
    launchpadCustomColour[Red] = 72;
    launchpadCustomColour[Green] = 87;
    launchpadCustomColour[Amber] = 96;
    generalControllerColour[Off] = 12;
    generalControllerColour[Red] = 13;
    generalControllerColour[Green] = 14;
    generalControllerColour[Amber] = 15;

    // The MK1 velocity puts red in the low bits and green sixteen times higher, each at brightness
    // plus one, so amber at brightness 1 is 0x22. The custom switch leaves MK1 and APC mini
    // colours unchanged. MK2 codes drop by one per brightness step, red going 7, 6, 5, unless
    // custom colours replace them. Nothing is sent for the script type, for pad 80 or for colour
    // 4.
    const LedCase cases[] {
        { LaunchpadMk1, 0, 0, 0, Red, { 0x90, 0x00, 0x01 } },
        { LaunchpadMk1, 0, 0, 63, Green, { 0x90, 0x77, 0x10 } },
        { LaunchpadMk1, 0, 0, 72, Amber, { 0x90, 0x08, 0x11 } },
        { LaunchpadMk1, 1, 0, 9, Red, { 0x90, 0x11, 0x02 } },
        { LaunchpadMk1, 1, 0, 9, Green, { 0x90, 0x11, 0x20 } },
        { LaunchpadMk1, 1, 0, 9, Amber, { 0x90, 0x11, 0x22 } },
        { LaunchpadMk1, 2, 0, 9, Amber, { 0x90, 0x11, 0x33 } },
        { LaunchpadMk1, 2, 1, 9, Red, { 0x90, 0x11, 0x03 } },  // custom colours are for the RGB types
        { LaunchpadMk1, 2, 0, 64, Green, { 0xB0, 104, 0x30 } },
        { LaunchpadMk1, 2, 0, 71, Off, { 0xB0, 111, 0x00 } },
        { LaunchpadMk2, 0, 0, 0, Red, { 0x90, 81, 7 } },
        { LaunchpadMk2, 0, 0, 0, Green, { 0x90, 81, 23 } },
        { LaunchpadMk2, 0, 0, 0, Amber, { 0x90, 81, 11 } },
        { LaunchpadMk2, 1, 0, 7, Red, { 0x90, 88, 6 } },
        { LaunchpadMk2, 1, 0, 7, Green, { 0x90, 88, 22 } },
        { LaunchpadMk2, 1, 0, 7, Amber, { 0x90, 88, 10 } },
        { LaunchpadMk2, 2, 0, 72, Red, { 0x90, 89, 5 } },
        { LaunchpadMk2, 2, 0, 79, Green, { 0x90, 19, 21 } },
        { LaunchpadMk2, 2, 0, 56, Amber, { 0x90, 11, 9 } },
        { LaunchpadMk2, 2, 0, 67, Off, { 0xB0, 107, 0 } },
        { LaunchpadMk2, 0, 1, 0, Off, { 0x90, 81, 1 } },
        { LaunchpadMk2, 0, 1, 0, Red, { 0x90, 81, 72 } },
        { LaunchpadMk2, 0, 1, 68, Green, { 0xB0, 108, 87 } },
        { LaunchpadProXMini, 2, 0, 0, Red, { 0x90, 81, 5 } },
        { LaunchpadProXMini, 2, 0, 64, Green, { 0xB0, 91, 21 } },
        { LaunchpadProXMini, 2, 0, 72, Amber, { 0xB0, 89, 9 } },
        { LaunchpadProXMini, 2, 0, 79, Off, { 0xB0, 19, 0 } },
        { LaunchpadProXMini, 0, 0, 63, Green, { 0x90, 18, 23 } },
        { LaunchpadProXMini, 2, 1, 63, Amber, { 0x90, 18, 96 } },
        { ApcMini, 0, 1, 0, Red, { 0x90, 56, 3 } },
        { ApcMini, 2, 0, 63, Green, { 0x90, 7, 1 } },
        { ApcMini, 2, 0, 64, Amber, { 0x90, 64, 5 } },
        { ApcMini, 2, 0, 79, Off, { 0x90, 89, 0 } },
        { GeneralController, 2, 0, 0, Off, { 0x90, 0, 12 } },
        { GeneralController, 2, 0, 79, Red, { 0x90, 79, 13 } },
        { GeneralController, 2, 0, 66, Green, { 0x90, 66, 14 } },
        { GeneralController, 2, 0, 40, Amber, { 0x90, 40, 15 } },
        { ScriptControlled, 2, 0, 0, Red, {} },
        { LaunchpadMk2, 2, 0, 80, Red, {} },
        { LaunchpadMk2, 2, 0, 0, 4, {} },
    };

    for (const auto& c : cases)
    {
        // Brightness and the custom switch are written before use, which rebuilds the colour
        // codes.
        launchpadBrightness = static_cast<std::uint8_t> (c.brightness);
        launchpadUseCustomColour = c.custom;
        use (c.type);
        OutMessage message;
        const bool made = makeLedMessage (c.pad, c.colour, message);
        SCOPED_TRACE (testing::Message() << "type " << c.type << " pad " << int (c.pad) << " colour " << c.colour);
        // A message must be made exactly when the case expects bytes; only then are the bytes
        // compared.
        ASSERT_EQ (made, ! c.expected.empty());
        if (made)
            EXPECT_EQ (Bytes (message.data(), message.data() + message.length()), c.expected);
    }
}

// With off-select on, Off goes out as a note-off 0x80 with velocity 0 instead of the Off colour
// 12. The other colours go out as note-ons with the default General Controller values that SetUp
// restored.
TEST_F (ControllerProfilesTest, GeneralControllerOffSelectSendsOffAsNoteOff)
{
    generalControllerOffSelect = 1;
    generalControllerColour[Off] = 12;
    use (GeneralController);

    const struct { int colour; Bytes expected; } cases[] {
        { Off, { 0x80, 33, 0 } },
        { Red, { 0x90, 33, defaultGeneralControllerColour[Red] } },
        { Green, { 0x90, 33, defaultGeneralControllerColour[Green] } },
        { Amber, { 0x90, 33, defaultGeneralControllerColour[Amber] } },
    };
    for (const auto& c : cases)
    {
        OutMessage message;
        ASSERT_TRUE (makeLedMessage (33, c.colour, message));
        EXPECT_EQ (Bytes (message.data(), message.data() + message.length()), c.expected) << "colour " << c.colour;
    }
}

// Two controller-0 messages for the MK1, system-exclusive messages for the MK2 and the Pro / X /
// Mini, and nothing for the other types.
TEST_F (ControllerProfilesTest, SetUpMessagesByType)
{
    const struct { int type; std::vector<Bytes> expected; } cases[] {
        { LaunchpadMk1, { { 0xB0, 0x00, 0x00 }, { 0xB0, 0x00, 0x01 } } },
        { LaunchpadMk2, { { 0xF0, 0x00, 0x20, 0x29, 0x02, 0x18, 0x22, 0x00, 0xF7 } } },
        { LaunchpadProXMini, { { 0xF0, 0x00, 0x20, 0x29, 0x02, 0x10, 0x2C, 0x03, 0xF7 },
                               { 0xF0, 0x00, 0x20, 0x29, 0x02, 0x0C, 0x0E, 0x01, 0xF7 },
                               { 0xF0, 0x00, 0x20, 0x29, 0x02, 0x0D, 0x0E, 0x01, 0xF7 } } },
        { ApcMini, {} },
        { GeneralController, {} },
        { ScriptControlled, {} },
    };
    for (const auto& c : cases)
    {
        use (c.type);
        // Cleared after use so that only initialiseController's messages for this type are
        // compared.
        recorder.clear();
        initialiseController();
        EXPECT_EQ (controllerBytes(), c.expected) << "type " << c.type;
    }
}

// The per-channel part of every clean-up: for each of the 16 channels, controller 120 (All Sound
// Off) and then 123 (All Notes Off), 32 messages in all.
std::vector<Bytes> allSoundOff()
{
    std::vector<Bytes> out;
    for (std::uint8_t ch = 0; ch < 16; ++ch)
    {
        out.push_back ({ static_cast<std::uint8_t> (0xB0 | ch), 120, 0 });
        out.push_back ({ static_cast<std::uint8_t> (0xB0 | ch), 123, 0 });
    }
    return out;
}

// Appends 128 messages, one for each number 0 to 127, all with the same status and value, as a
// clean-up sends for notes or controllers.
void appendAll (std::vector<Bytes>& out, std::uint8_t status, std::uint8_t value)
{
    for (int n = 0; n < 128; ++n)
        out.push_back ({ status, static_cast<std::uint8_t> (n), value });
}

// The old device is cleaned with its own messages first, 32 + 128 + 128 of them. The APC mini
// follows with 32 + 128: no controller sweep and no set-up. Afterwards the type, colour codes and
// output map are the APC mini's, red 3 and pad 0 at note 56.
TEST_F (ControllerProfilesTest, SwitchingFromMk1ToApcMiniCleansBothInOrder)
{
    use (LaunchpadMk1);
    recorder.clear();
    applyControllerType (ApcMini);

    std::vector<Bytes> expected = allSoundOff(); // the Launchpad, with its own messages
    appendAll (expected, 0x90, 0);
    appendAll (expected, 0xB0, 0);
    for (const auto& b : allSoundOff())          // then the APC mini: notes only, no set-up
        expected.push_back (b);
    appendAll (expected, 0x90, 0);

    EXPECT_EQ (controllerBytes(), expected);
    EXPECT_EQ (controllerType.load(), ApcMini);
    EXPECT_EQ (colourCode[Red], 3);
    EXPECT_EQ (outputMap[0], 56);
}

// Leaving the script type sends nothing, so the MK2 set-up comes first and its clean-up after it.
// An out-of-range type, numControllerTypes, then sends nothing and keeps the MK2.
TEST_F (ControllerProfilesTest, SwitchingToMk2SendsItsSetUpBetweenTheCleanUps)
{
    use (ScriptControlled);
    recorder.clear();
    applyControllerType (LaunchpadMk2);

    std::vector<Bytes> expected { { 0xF0, 0x00, 0x20, 0x29, 0x02, 0x18, 0x22, 0x00, 0xF7 } }; // nothing to the script type
    for (const auto& b : allSoundOff())
        expected.push_back (b);
    appendAll (expected, 0x90, 0);
    appendAll (expected, 0xB0, 0);
    EXPECT_EQ (controllerBytes(), expected);

    recorder.clear();
    applyControllerType (numControllerTypes);
    EXPECT_TRUE (controllerBytes().empty());
    EXPECT_EQ (controllerType.load(), LaunchpadMk2);
}

// The engine does not know the controller types: the pad tables of the
// script-controlled type tell it to leave the clock output silent, and those
// of every other type let it speak again.
TEST_F (ControllerProfilesTest, OnlyTheScriptControlledTypeMutesTheClockOutput)
{
    // The types alternate so the flag is seen set again after it has been cleared, not only once.
    for (const int type : { ScriptControlled, LaunchpadMk1, ScriptControlled, GeneralController, ApcMini })
    {
        applyControllerType (type);
        EXPECT_EQ (midiClockMuted.load(), type == ScriptControlled) << controllerTypeNames[static_cast<std::size_t> (type)];
    }
}

// The clean-up sends note-ons with the Off value 7 and no controller sweep. With pacing on and 3
// between messages, the clock ends at 128 × 0.003 = 0.384 s, so only the 128 notes wait. Entries
// 32 and 33 are the first two notes after the 32 sound-off messages.
TEST_F (ControllerProfilesTest, GeneralControllerCleanUpUsesItsOffValueAndPaces)
{
    generalControllerColour[Off] = 7;
    generalControllerIntervalOn = 1;
    generalControllerIntervalSE = 3;
    use (GeneralController);
    recorder.clear();
    clearController();

    std::vector<Bytes> expected = allSoundOff();
    appendAll (expected, 0x90, 7);
    EXPECT_EQ (controllerBytes(), expected);
    EXPECT_NEAR (recorder.now, 128 * 0.003, 1e-9);
    // Each note waits for the pause after the one before it.
    EXPECT_NEAR (recorder.sent[33].simulatedTime - recorder.sent[32].simulatedTime, 0.003, 1e-9);
}

// The Pro / X / Mini gets two restoring system-exclusive messages before its usual clean-up; the
// script type gets nothing at shut-down.
TEST_F (ControllerProfilesTest, ExitRestoresLaunchpadXAndMiniBeforeCleaning)
{
    use (LaunchpadProXMini);
    recorder.clear();
    shutDownController();

    std::vector<Bytes> expected { { 0xF0, 0x00, 0x20, 0x29, 0x02, 0x0C, 0x0E, 0x00, 0xF7 },
                                  { 0xF0, 0x00, 0x20, 0x29, 0x02, 0x0D, 0x0E, 0x00, 0xF7 } };
    for (const auto& b : allSoundOff())
        expected.push_back (b);
    appendAll (expected, 0x90, 0);
    appendAll (expected, 0xB0, 0);
    EXPECT_EQ (controllerBytes(), expected);

    use (ScriptControlled);
    recorder.clear();
    shutDownController();
    EXPECT_TRUE (controllerBytes().empty());
}

// With pacing on, framesSent 0 or 1 waits the 10 ms interval and framesSent 2 the 2 ms one. With
// pacing off and no frames it waits 2 ms, and the MK2 does not wait at all.
TEST_F (ControllerProfilesTest, GeneralControllerPacingFollowsTheFrameCount)
{
    generalControllerIntervalSE = 10;
    generalControllerIntervalRT = 2;

    const struct { int type; int intervalOn; std::uint8_t frames; double expectedSeconds; } cases[] {
        { GeneralController, 1, 0, 0.010 },
        { GeneralController, 1, 1, 0.010 },
        { GeneralController, 1, 2, 0.002 },
        { GeneralController, 0, 0, 0.002 },
        { LaunchpadMk2, 1, 0, 0.0 },
    };
    for (const auto& c : cases)
    {
        use (c.type);
        generalControllerIntervalOn = static_cast<std::uint8_t> (c.intervalOn);
        // framesSent and the clock are set after use and just before paceLedMessage, so each case
        // starts from zero time.
        framesSent = c.frames;
        recorder.now = 0.0;
        paceLedMessage();
        EXPECT_DOUBLE_EQ (recorder.now, c.expectedSeconds) << "type " << c.type << " frames " << int (c.frames);
    }
}
} // namespace
