#include "PadFixture.h"
#include "TempFolder.h"

#include "controller/PadInput.h"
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

    // Notes still sounding on each wire after everything that went out: a
    // note-on counts up, a note-off counts down (an off without an on is ignored).
    std::map<Wire, int> soundingAtTheEnd() const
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
// fit-to-scale changes. Once every pad is released and playback stopped,
// every note-on that went out has had its note-off on the same wire.
TEST_F (NoStuckNotesTest, RandomPadSequencesLeaveNoNoteSounding)
{
    const std::uint8_t actionSets[][numFuncPads] { { 1, 5, 10, 7 }, { 2, 6, 9, 20 }, { 7, 1, 11, 5 } };
    for (unsigned seed = 1; seed <= 6; ++seed)
    {
        SetUp();
        recorder.folder = folder.text();
        recorder.instrumentOpen = true;
        recorder.pluginLoaded[1] = true;
        routing[2] = destinationMidiOut;
        routing[3] = destinationPlugin1 + 1;
        std::copy (std::begin (actionSets[seed % 3]), std::end (actionSets[seed % 3]), std::begin (funcPadAction));
        normaliseFuncPads();
        std::mt19937 random (seed);
        fillTracksRandomly (random);
        recorder.clear();

        std::set<int> externalDown;
        for (int i = 0; i < 4000; ++i)
        {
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
        }

        for (const int note : externalDown)
            padEvent (255, static_cast<std::uint8_t> (note), Release);
        releaseAllPads();
        if (playing != 0)
            togglePlay();

        const auto sounding = soundingAtTheEnd();
        EXPECT_TRUE (sounding.empty()) << "seed " << seed << ": " << describe (sounding);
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
