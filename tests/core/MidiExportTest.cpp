/*
 * Checks exportMidiFile by building the expected file bytes with header and track, and by reading
 * the written file back through midicsv and comparing its lines with ones built by csv. SetUp
 * resets the shared sequence globals and points both the recording host and the export path at a
 * fresh temporary folder. Table-driven tests call SetUp again before each case, so no case sees
 * another's edits. Tests that change loop settings call useLoopOf afterwards, because the export
 * walks loopFirst and loopLast rather than the track's loop properties.
 */
#include "RecordingHost.h"
#include "TempFolder.h"

#include "engine/Playback.h"
#include "engine/SequenceData.h"
#include "files/MidiExport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

constexpr const char* exportName = "Velka_261212_153005.mid"; // the recording host's local time

class MidiExportTest : public ::testing::Test
{
protected:
    // Runs before each test and again before each table case. Afterwards track 0 is empty, the
    // tempo is 120 and the loop covers the default play range.
    void SetUp() override
    {
        // The host and the exporter must share the folder, or the file lands where folder.read
        // cannot see it.
        host.folder = folder.text();
        midiFilePath = folder.text();
        // The sequence counts 48 ticks per quarter internally but exports at 480, which is why
        // header writes a division of 0x01E0 (480).
        timeBase = 48;
        timeBaseExport = 480;
        bpmMax = 399;
        bpm = 120;
        playing = 0;
        actvTrk = 0;
        clearSequenceData();
        useLoopOf (0);
    }

    // Copies the track's current play range into loopFirst and loopLast. The export follows those
    // two values: the thirty-five-step test sets loopLast directly and gets exactly that many
    // steps.
    static void useLoopOf (std::uint8_t track)
    {
        const auto range = playRangeFromLoop (track);
        loopFirst[track] = range.first;
        loopLast[track] = range.last;
    }

    // Notes fill the slots from 0 in list order, so a value the exporter treats as empty leaves a
    // gap, as 255 does in the chord case. The gate argument is the step's GateTime as given.
    static void setOn (std::uint8_t step, std::initializer_list<std::uint8_t> notes, std::uint8_t gate, std::uint8_t track = 0)
    {
        int slot = 0;
        for (auto n : notes)
            steps[track][step].Note[slot++] = n;
        steps[track][step].GateTime = gate;
    }

    // The midicsv tool is a Linux program: the Windows build of these tests,
    // run under wine, checks the bytes but cannot start the reader.
#ifdef _WIN32
    static constexpr bool readerAvailable = false;
#else
    static constexpr bool readerAvailable = true;
#endif

    // The file as the midicsv tool reads it back, one event per line.
    Lines readBack() const
    {
        // The CSV goes next to the MIDI file so the temporary folder holds both.
        const auto midi = folder.path / exportName;
        const auto csv = folder.path / "read.csv";
        const auto command = "midicsv '" + midi.string() + "' '" + csv.string() + "'";
        // EXPECT rather than ASSERT, so a failed run still returns whatever lines were read, and
        // the comparison then shows the difference.
        EXPECT_EQ (std::system (command.c_str()), 0) << command;

        Lines lines;
        std::ifstream in (csv);
        for (std::string line; std::getline (in, line);)
            lines.push_back (line);
        return lines;
    }

    TempFolder folder;
    RecordingHost host;
};

// The file header for format 0, one track, division 480, followed by the MTrk tag and its length.
// Only the low 16 bits of the length are written and the top two bytes stay zero, which is enough
// for every file these tests build.
Bytes header (std::uint32_t trackLength)
{
    return { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k',
             0, 0, static_cast<std::uint8_t> (trackLength >> 8), static_cast<std::uint8_t> (trackLength) };
}

// Sets controller 7 (channel volume) to 100 and program 0 on channel 0, each with a zero delta. It
// matches the Control_c and Program_c lines that csv expects.
const Bytes channelSetUp { 0x00, 0xB0, 7, 100, 0x00, 0xC0, 0 };

// Joins the event parts, then places the header in front with their total size as the track
// length.
Bytes track (std::initializer_list<Bytes> parts)
{
    Bytes events;
    for (const auto& p : parts)
        events.insert (events.end(), p.begin(), p.end());
    auto file = header (static_cast<std::uint32_t> (events.size()));
    file.insert (file.end(), events.begin(), events.end());
    return file;
}

// The lines midicsv prints for such a file. The default tempo of 500000 microseconds per quarter
// is 120 bpm, and endTime is the absolute tick of End of Track.
Lines csv (std::initializer_list<std::string> events, int endTime, int tempo = 500000)
{
    Lines lines { "0, 0, Header, 0, 1, 480", "1, 0, Start_track", "1, 0, Tempo, " + std::to_string (tempo),
                  "1, 0, Control_c, 0, 7, 100", "1, 0, Program_c, 0, 0" };
    lines.insert (lines.end(), events.begin(), events.end());
    lines.push_back ("1, " + std::to_string (endTime) + ", End_track");
    lines.push_back ("0, 0, End_of_file");
    return lines;
}

struct ExportCase
{
    const char* name;
    std::function<void()> edit;
    Bytes bytes;
    Lines events;
};

TEST_F (MidiExportTest, ExportedBytesAndWhatAReaderSees)
{
    // 0x07A120 is 500000, the same tempo the csv default gives.
    const Bytes tempo120 { 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20 };
    // The End of Track event without a delta; each case puts its own delta in the part before it.
    const Bytes end { 0xFF, 0x2F, 0x00 };

    // Deltas are MIDI variable-length numbers. {0xF8, 0x00} is 120*128 = 15360, the 32 default
    // steps of 480 ticks each. 0x81 0x70 is 240, half a step for gate level 1, and the 15120 of
    // 0xF6 0x10 makes up the rest. Gate level 3 lasts the whole 480 (0x83 0x60); tied over two
    // more steps it lasts 1440 (0x8B 0x20).
    const std::vector<ExportCase> cases {
        { "default track", [] {},
          track ({ tempo120, channelSetUp, { 0xF8, 0x00 }, end }),
          csv ({}, 15360) },

        { "one ON step, gate level 1", [] { setOn (0, { 60 }, 1); },
          track ({ tempo120, channelSetUp, { 0x00, 0x90, 60, 95 }, { 0x81, 0x70, 0x90, 60, 0 }, { 0xF6, 0x10 }, end }),
          csv ({ "1, 0, Note_on_c, 0, 60, 95", "1, 240, Note_on_c, 0, 60, 0" }, 15360) },

        { "chord with a gap in the slots", [] { setOn (0, { 60, 255, 64 }, 1); },
          track ({ tempo120, channelSetUp, { 0x00, 0x90, 60, 95, 0x00, 0x90, 64, 95 },
                   { 0x81, 0x70, 0x90, 60, 0, 0x00, 0x90, 64, 0 }, { 0xF6, 0x10 }, end }),
          csv ({ "1, 0, Note_on_c, 0, 60, 95", "1, 0, Note_on_c, 0, 64, 95",
                 "1, 240, Note_on_c, 0, 60, 0", "1, 240, Note_on_c, 0, 64, 0" }, 15360) },

        { "full gate tied over two steps",
          []
          {
              setOn (0, { 60 }, 3);
              steps[0][1].MuteTie = muteTieTie;
              steps[0][2].MuteTie = muteTieTie;
          },
          track ({ tempo120, channelSetUp, { 0x00, 0x90, 60, 95 }, { 0x8B, 0x20, 0x90, 60, 0 }, { 0xEC, 0x60 }, end }),
          csv ({ "1, 0, Note_on_c, 0, 60, 95", "1, 1440, Note_on_c, 0, 60, 0" }, 15360) },

        { "full gate not followed by a tie", [] { setOn (0, { 60 }, 3); },
          track ({ tempo120, channelSetUp, { 0x00, 0x90, 60, 95 }, { 0x83, 0x60, 0x90, 60, 0 }, { 0xF4, 0x20 }, end }),
          csv ({ "1, 0, Note_on_c, 0, 60, 95", "1, 480, Note_on_c, 0, 60, 0" }, 15360) },

        { "SKIP takes no time, MUTE keeps its time without notes",
          []
          {
              // Step 1 is skipped, so step 3 starts at 960 and not 1440, and the track ends at
              // 14880 = 15360 - 480. Step 2 is muted: it keeps its 480 ticks but sounds nothing.
              // The bytes are left empty, so only the reader's lines are compared.
              setOn (0, { 60 }, 1);
              setOn (1, { 61 }, 1);
              steps[0][1].Skip = 1;
              setOn (2, { 62 }, 1);
              steps[0][2].MuteTie = muteTieMute;
              setOn (3, { 63 }, 1);
          },
          {},
          csv ({ "1, 0, Note_on_c, 0, 60, 95", "1, 240, Note_on_c, 0, 60, 0",
                 "1, 960, Note_on_c, 0, 63, 95", "1, 1200, Note_on_c, 0, 63, 0" }, 14880) },

        { "tempo below what three bytes hold", [] { bpm = 2; },
          track ({ { 0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF }, channelSetUp, { 0xF8, 0x00 }, end }),
          csv ({}, 15360, 16777215) },
    };

    // bpm 2 would need 30,000,000 microseconds per quarter, more than three bytes hold, so the
    // expected tempo is the largest three-byte value, 16777215.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        c.edit();

        ASSERT_TRUE (exportMidiFile());
        // An empty byte image means that case is checked only through the reader.
        if (! c.bytes.empty())
            EXPECT_EQ (folder.read (exportName), c.bytes);
        if (readerAvailable)
            EXPECT_EQ (readBack(), c.events);
    }
}

// A loop from 28 to 3 wraps, so the export must play 28 to 31 and then 0 to 3. That is eight steps
// of 480 ticks, so End of Track falls at 3840.
TEST_F (MidiExportTest, WrappingLoopExportsItsStepsInPlayOrder)
{
    if (! readerAvailable)
        GTEST_SKIP() << "midicsv cannot run here";
    for (std::uint8_t s = 0; s < 32; ++s)
        setOn (s, { static_cast<std::uint8_t> (40 + s) }, 1);
    trackProps[0].LoopStart = 28;
    trackProps[0].LoopEnd = 3;
    trackProps[0].LoopOn = 1;
    useLoopOf (0);

    ASSERT_TRUE (exportMidiFile());

    Lines expected;
    int time = 0;
    for (int step : { 28, 29, 30, 31, 0, 1, 2, 3 })
    {
        expected.push_back ("1, " + std::to_string (time) + ", Note_on_c, 0, " + std::to_string (40 + step) + ", 95");
        expected.push_back ("1, " + std::to_string (time + 240) + ", Note_on_c, 0, " + std::to_string (40 + step) + ", 0");
        time += 480;
    }
    auto lines = readBack();
    // Five lines of header, track start, tempo, volume and program, and two closing lines, must be
    // present before the slice below is taken.
    ASSERT_GE (lines.size(), 9u);
    // Skips the five set-up lines and drops End_track and End_of_file, leaving only the note
    // events.
    EXPECT_EQ (Lines (lines.begin() + 5, lines.end() - 2), expected);
    EXPECT_EQ (lines[lines.size() - 2], "1, 3840, End_track");
}

// The file is one fixed pass: a step with a probability is written as if it
// plays, a ratchet as its strikes, and the last strike holds into a tie.
TEST_F (MidiExportTest, RatchetsAreWrittenAsTheirStrikesAndProbabilityStepsAsIfTheyPlay)
{
    if (! readerAvailable)
        GTEST_SKIP() << "midicsv cannot run here";
    setOn (0, { 60 }, 1);
    steps[0][0].Ratchet = 3;
    steps[0][0].Probability = 25;
    setOn (1, { 62 }, 3);
    steps[0][1].Ratchet = 2;
    steps[0][2].MuteTie = muteTieTie;
    trackProps[0].LoopStart = 0;
    trackProps[0].LoopEnd = 3;
    trackProps[0].LoopOn = 1;
    useLoopOf (0);

    ASSERT_TRUE (exportMidiFile());
    // Step 0's three strikes split its 480 ticks into 160 each, and gate level 1 sounds half of
    // each, 80. Step 1's two strikes are 240 apart. Its first strike ends at 720, while the last
    // one holds through the tie on step 2 to 1440. Four steps end the track at 1920.
    const Lines expected {
        "1, 0, Note_on_c, 0, 60, 95",   "1, 80, Note_on_c, 0, 60, 0",
        "1, 160, Note_on_c, 0, 60, 95", "1, 240, Note_on_c, 0, 60, 0",
        "1, 320, Note_on_c, 0, 60, 95", "1, 400, Note_on_c, 0, 60, 0",
        "1, 480, Note_on_c, 0, 62, 95", "1, 720, Note_on_c, 0, 62, 0",
        "1, 720, Note_on_c, 0, 62, 95", "1, 1440, Note_on_c, 0, 62, 0",
    };
    const auto lines = readBack();
    ASSERT_GE (lines.size(), 7u);
    EXPECT_EQ (Lines (lines.begin() + 5, lines.end() - 2), expected);
    EXPECT_EQ (lines[lines.size() - 2], "1, 1920, End_track");
}

// The export takes its channel and volume from the active track, here track 3, set to channel 9
// and volume 90.
TEST_F (MidiExportTest, TheCurrentTracksChannelIsUsed)
{
    if (! readerAvailable)
        GTEST_SKIP() << "midicsv cannot run here";
    actvTrk = 3;
    setChannel (3, 9);
    setVolume (3, 90);
    steps[3][0].Note[0] = 36;
    steps[3][0].GateTime = 1;
    useLoopOf (3);

    ASSERT_TRUE (exportMidiFile());
    const auto lines = readBack();
    ASSERT_GE (lines.size(), 6u);
    EXPECT_EQ (lines[3], "1, 0, Control_c, 9, 7, 90");
    EXPECT_EQ (lines[5], "1, 0, Note_on_c, 9, 36, 95");
}

// The 3000-byte file is overwritten, not appended to. 41 bytes is the default track: a 22-byte
// header, then tempo 7, set-up 7, delta 2 and End of Track 3.
TEST_F (MidiExportTest, ExistingFileOfTheSameNameIsReplaced)
{
    folder.write (exportName, Bytes (3000, 0xAA));
    ASSERT_TRUE (exportMidiFile());
    EXPECT_EQ (folder.read (exportName).size(), 41u);
    // Only the one name remains, so no temporary file is left behind.
    EXPECT_EQ (folder.names(), std::vector<std::string> { exportName });
}

// Failures leave nothing behind: no empty file, no temporary file.
TEST_F (MidiExportTest, FailuresWriteNoFile)
{
    // left lists the names expected in the folder after the failed export.
    struct Case { const char* name; std::function<void()> edit; std::vector<std::string> left; };
    const std::vector<Case> cases {
        { "folder missing", [this] { midiFilePath = (folder.path / "absent").string(); }, {} },
        { "folder is a file", [this] { folder.write ("plain", { 1 }); midiFilePath = (folder.path / "plain").string(); }, { "plain" } },
        { "the file's name is taken by a folder",
          [this]
          {
              setOn (0, { 60 }, 1);
              // A directory already holds the file's name, so the file cannot be written. The
              // directory itself stays in the folder.
              std::filesystem::create_directory (folder.path / exportName);
          },
          { exportName } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The folder is made anew for each case, so files a case wrote do not carry into the next.
        std::filesystem::remove_all (folder.path);
        std::filesystem::create_directory (folder.path);
        SetUp();
        c.edit();

        EXPECT_FALSE (exportMidiFile());
        EXPECT_EQ (folder.names(), c.left);
    }
}

// Every step of four blocks holding a six-note chord; the notes climb from
// step to step so that each one shows where it came from.
void fillWithChords (std::uint8_t track)
{
    // Uses every block. The root moves 7 semitones per step modulo 96: step 14 gives 24 + 98 % 96
    // = 26. The highest note, 24 + 95 + 5 = 124, stays below 128.
    setBlocks (track, maxBlocks);
    for (int s = 0; s < numSteps; ++s)
    {
        const auto root = static_cast<std::uint8_t> (24 + (s * 7) % 96);
        for (std::uint8_t slot = 0; slot < notesPerStep; ++slot)
            steps[track][s].Note[slot] = static_cast<std::uint8_t> (root + slot);
        steps[track][s].GateTime = 1;
    }
}

// The note events a reader sees for the steps given, in order, each step
// `length` ticks long and sounding for half of it.
Lines chordEvents (const std::vector<int>& walk, int channel, int length)
{
    // Must use the same root formula as fillWithChords. Each step's six note-ons come at its start
    // and its six note-offs at half its length, which is gate level 1.
    Lines lines;
    int time = 0;
    for (int s : walk)
    {
        const int root = 24 + (s * 7) % 96;
        for (int velocity : { 95, 0 })
            for (int slot = 0; slot < notesPerStep; ++slot)
                lines.push_back ("1, " + std::to_string (velocity == 0 ? time + length / 2 : time) + ", Note_on_c, "
                                 + std::to_string (channel) + ", " + std::to_string (root + slot) + ", " + std::to_string (velocity));
        time += length;
    }
    return lines;
}

// Keeps only the note lines, so tests can compare notes without the header and track lines.
Lines noteEvents (const Lines& csvLines)
{
    Lines notes;
    for (const auto& line : csvLines)
        if (line.find ("Note_on_c") != std::string::npos)
            notes.push_back (line);
    return notes;
}

TEST_F (MidiExportTest, FourTracksOfFullBlocksOfSixNoteChordsExportEveryNote)
{
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        fillWithChords (t);
        setChannel (t, 2 + t);
        useLoopOf (t);
    }

    std::vector<int> wholeTrack;
    for (int s = 0; s < numSteps; ++s)
        wholeTrack.push_back (s);

    // The same sequence is exported once for each track by switching actvTrk. Each file must carry
    // only that track's notes, on its channel 2 + t.
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        SCOPED_TRACE (static_cast<int> (t));
        actvTrk = t;
        ASSERT_TRUE (exportMidiFile());
        if (readerAvailable)
            EXPECT_EQ (noteEvents (readBack()), chordEvents (wholeTrack, 2 + t, 480));
    }
}

// A one-step loop walks the whole track and that step once more: with the
// slowest steps this is the largest file there is.
TEST_F (MidiExportTest, TheLongestWalkOfSlowStepsFitsAndReadsBack)
{
    fillWithChords (0);
    // StepTime 0 with a 9/1 step magnifier on every step gives the longest steps.
    trackProps[0].StepTime = 0;
    for (auto& step : steps[0])
    {
        step.StepTimeMagNum = 9;
        step.StepTimeMagDen = 1;
    }
    trackProps[0].LoopStart = 5;
    trackProps[0].LoopEnd = 5;
    trackProps[0].LoopOn = 1;
    useLoopOf (0);
    const int length = static_cast<int> (getStepLength (0, 0, true));
    // 16383 is the largest two-byte variable-length number, so these deltas need three bytes.
    ASSERT_GT (length, 16383); // deltas of three bytes

    MidiFileImage image;
    ASSERT_TRUE (buildMidiFile (0, image));
    // buildMidiFile fills the image without writing it, which lets its size be checked against
    // maxMidiFileSize.
    EXPECT_LE (image.size, maxMidiFileSize);

    ASSERT_TRUE (exportMidiFile());
    if (! readerAvailable)
        return;
    // The walk starts at loop step 5, runs to the end of the track, wraps, and ends on step 5
    // again.
    std::vector<int> walk;
    for (int s = 5; s < numSteps; ++s)
        walk.push_back (s);
    for (int s = 0; s <= 5; ++s)
        walk.push_back (s);
    EXPECT_EQ (noteEvents (readBack()), chordEvents (walk, 0, length));
}

// The largest export that fitted the old fixed buffer (35 steps of six notes
// and their note-offs) keeps its bytes exactly.
TEST_F (MidiExportTest, ThirtyFiveFullChordStepsKeepTheirExactBytes)
{
    setBlocks (0, 2);
    useLoopOf (0);
    // Two blocks hold the steps, and loopLast cuts the export to steps 0 to 34.
    loopLast[0] = 34;
    const std::uint8_t chord[] { 60, 61, 62, 63, 64, 65 };
    for (std::uint8_t s = 0; s < 35; ++s)
        setOn (s, { 60, 61, 62, 63, 64, 65 }, 1);

    Bytes events { 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20 };
    events.insert (events.end(), channelSetUp.begin(), channelSetUp.end());
    // Within each step, the first note-on carries the 240-tick gap left after the previous step's
    // note-offs (none before step 0), and the first note-off carries the 240 ticks of gate. Step 0
    // takes 49 bytes and each later step 50, so 22 + 14 + 49 + 34*50 + 5 = 1790.
    for (int s = 0; s < 35; ++s)
    {
        for (std::uint8_t n : chord)
        {
            if (n == chord[0] && s > 0)
                events.insert (events.end(), { 0x81, 0x70 });
            else
                events.push_back (0x00);
            events.insert (events.end(), { 0x90, n, 95 });
        }
        for (std::uint8_t n : chord)
        {
            if (n == chord[0])
                events.insert (events.end(), { 0x81, 0x70 });
            else
                events.push_back (0x00);
            events.insert (events.end(), { 0x90, n, 0 });
        }
    }
    // The last 240-tick delta fills out step 34 before End of Track.
    events.insert (events.end(), { 0x81, 0x70, 0xFF, 0x2F, 0x00 });
    auto expected = header (static_cast<std::uint32_t> (events.size()));
    expected.insert (expected.end(), events.begin(), events.end());
    ASSERT_EQ (expected.size(), 1790u); // with a 36th step, 1840: past the old 1821 bytes

    ASSERT_TRUE (exportMidiFile());
    EXPECT_EQ (folder.read (exportName), expected);
}
} // namespace
