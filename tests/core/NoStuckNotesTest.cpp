#include "PadFixture.h"
#include "TempFolder.h"

#include "controller/input/PadInput.h"
#include "engine/OutputRouting.h"

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

namespace
{
class NoStuckNotesTest : public PadFixture
{
protected:
    using Wire = std::tuple<RecordingHost::Port, int, int, int>; // port, slot, channel, note

    // Notes sounding on each wire after everything that went out so far: a
    // note-on counts up, a note-off counts down (an off without an on is ignored).
    std::map<Wire, int> soundingNow() const
    {
        std::map<Wire, int> sounding;
        for (const auto& s : recorder.sent)
        {
            const bool toSound = s.port != RecordingHost::Port::Controller && s.port != RecordingHost::Port::Clock;
            if (! toSound || s.bytes.size() != 3 || (s.bytes[0] & 0xF0) != 0x90)
                continue;
            auto& count = sounding[Wire { s.port, s.slot, s.bytes[0] & 0x0F, s.bytes[1] }];
            if (s.bytes[2] != 0)
                ++count;
            else if (count > 0)
                --count;
        }
        std::erase_if (sounding, [] (const auto& entry) { return entry.second == 0; });
        return sounding;
    }

    static std::string describe (const std::map<Wire, int>& sounding)
    {
        std::ostringstream out;
        for (const auto& [wire, count] : sounding)
            out << "port " << int (std::get<0> (wire)) << " slot " << std::get<1> (wire) << " channel " << std::get<2> (wire)
                << " note " << std::get<3> (wire) << " x" << count << "; ";
        return out.str();
    }

    static void fillTracksRandomly (std::mt19937& random)
    {
        for (std::uint8_t t = 0; t < numTracks; ++t)
            for (std::uint8_t s = 0; s < 64; ++s)
                if (random() % 3 == 0)
                    setNotes (s, { int (36 + random() % 60), int (36 + random() % 60) }, t);
        setBlocks (1, 2);
    }

    TempFolder folder;
};

// Long random pad sequences in every mode: track and block switches, Shift,
// Mode, holds, function pads, external keys, playback, channel changes and
// fit-to-scale changes. Whenever every pad is released and playback stopped,
// every note-on that went out has had its note-off on the same wire.
TEST_F (NoStuckNotesTest, RandomPadSequencesLeaveNoNoteSounding)
{
    // Function-pad actions: clipboards, alternative step pads, snapshot,
    // panic, fit to scale and the editing commands.
    const std::uint8_t actionSets[][numFuncPads] { { 1, 5, 10, 7 }, { 2, 6, 9, 20 }, { 12, 13, 15, 22 }, { 7, 1, 11, 5 }, { 16, 18, 21, 6 } };
    for (unsigned seed = 1; seed <= 30; ++seed)
    {
        SetUp();
        recorder.folder = folder.text();
        recorder.instrumentOpen = true;
        recorder.pluginLoaded[1] = true;
        routing[2] = destinationMidiOut;
        routing[3] = destinationPlugin1 + 1;
        std::copy (std::begin (actionSets[seed % 5]), std::end (actionSets[seed % 5]), std::begin (funcPadAction));
        normaliseFuncPads();
        std::mt19937 random (seed);
        fillTracksRandomly (random);
        recorder.clear();

        std::set<int> externalDown;
        auto randomEvent = [&] {
            recorder.now += 0.01 * (1 + random() % 40);
            const unsigned choice = random() % 100;
            if (choice < 80)
            {
                // Step and key pads most, the pads around the grid less.
                const unsigned area = random() % 100;
                const auto pad = static_cast<std::uint8_t> (area < 35 ? random() % 32
                                                            : area < 75 ? 32 + random() % 32
                                                            : 64 + random() % 16);
                padEvent (pad, 255, padDown[pad] != 0 ? Release : Press);
            }
            else if (choice < 88)
            {
                const int note = 40 + static_cast<int> (random() % 40);
                const bool down = externalDown.count (note) != 0;
                padEvent (255, static_cast<std::uint8_t> (note), down ? Release : Press);
                if (down)
                    externalDown.erase (note);
                else
                    externalDown.insert (note);
            }
            else if (choice < 93)
            {
                for (int pass = 0; pass < 12; ++pass)
                    heldPadPass();
            }
            else if (choice < 97)
            {
                for (unsigned t = random() % 60; t > 0; --t)
                    tick();
            }
            else if (choice < 99)
            {
                setChannel (static_cast<std::uint8_t> (random() % numTracks), static_cast<int> (random() % numChannels));
            }
            else
            {
                fitToScaleDir = static_cast<std::int8_t> (2 * (static_cast<int> (random() % 3) - 1));
            }
        };

        // After a random number of events everything is let go and checked.
        for (int round = 0; round < 100; ++round)
        {
            for (unsigned i = 1 + random() % 60; i > 0; --i)
                randomEvent();
            for (const int note : externalDown)
                padEvent (255, static_cast<std::uint8_t> (note), Release);
            externalDown.clear();
            releaseAllPads();
            if (playing != 0)
                togglePlay();

            const auto sounding = soundingNow();
            EXPECT_TRUE (sounding.empty()) << "seed " << seed << " round " << round << ": " << describe (sounding);
        }
    }
}

// Sequences that once let a step preview outlive every pad that held it.
TEST_F (NoStuckNotesTest, PreviewEndsWhenNoPadHoldsTheStepAnyMore)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::uint8_t, int>> events;
    };
    constexpr int down = Press, up = Release;
    const Case cases[] {
        { "step-note entry armed, step pad released", { { 5, down }, { 73, down }, { 73, up }, { 5, up } } },
        { "step-note entry armed, a key entered after the step pad was released",
          { { 5, down }, { 73, down }, { 5, up }, { 73, up }, { 48, down }, { 48, up } } },
        { "entry armed on a step held by an alternative step pad", { { 79, down }, { 73, down }, { 79, up }, { 73, up } } },
        { "layout shifted while a chord is being recorded", { { 48, down }, { 5, down }, { 50, down }, { 39, down }, { 39, up }, { 5, up }, { 48, up }, { 50, up } } },
        { "layout shifted while a step is held and a key sounds", { { 73, down }, { 48, down }, { 73, up }, { 5, down }, { 39, down }, { 39, up }, { 5, up }, { 48, up } } },
        { "copy from a function pad while the step is held", { { 5, down }, { 76, down }, { 76, up }, { 5, up } } },
    };
    for (const auto& c : cases)
    {
        SetUp();
        funcPadAction[0] = 12; // "Cmd: Copy"
        funcPadAction[3] = 6;  // "Alt. Step Pad (Stay)"
        setNotes (5, { 60, 64 });
        targetStep = 5;
        for (const auto& [pad, event] : c.events)
            padEvent (pad, 255, event);
        EXPECT_FALSE (sentNotes().empty()) << c.what;
        const auto sounding = soundingNow();
        EXPECT_TRUE (sounding.empty()) << c.what << ": " << describe (sounding);
    }
}

TEST_F (NoStuckNotesTest, HeldKeyStopsWhereItStartedAfterTheRoutingChanged)
{
    recorder.instrumentOpen = true;
    press (48); // note 60 on the test sound
    changeRouting (0, destinationMidiOut);
    release (48);
    EXPECT_EQ (recorder.bytesOn (RecordingHost::Port::TestSound),
               (std::vector<std::vector<std::uint8_t>> { { 0x90, 60, 95 }, { 0x90, 60, 0 } }));
    for (const auto& bytes : recorder.bytesOn (RecordingHost::Port::Instrument))
        EXPECT_NE (bytes[0] & 0xF0, 0x90) << "a note message reached the new destination";
}
} // namespace
