/*
 * Tests for song export. Each test writes steps, loops and track settings into the shared
 * sequencer globals, calls useLoops so the play ranges match, then exports. The result is checked
 * one of three ways: by reading it back with python3-mido, by reading it with readMidiFile, or by
 * importing it again and comparing what each track plays. SetUp resets those globals before every
 * test, because they outlive it.
 */
#include "MidiFilesByPython.h"
#include "RecordingHost.h"
#include "TempFolder.h"

#include "controller/input/FunctionPads.h"
#include "controller/leds/LedFeedback.h"
#include "controller/profiles/ControllerProfiles.h"
#include "engine/Playback.h"
#include "engine/SequenceData.h"
#include "files/MidiExport.h"
#include "files/MidiImport.h"
#include "files/SongExport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Lines = std::vector<std::string>;

// What python3-mido reads in a file: a first line with the type, division
// and track count, then a line per track: its name, channels, the other
// channel messages and the tempo, its length in ticks and every note as
// start-end:pitch/velocity, in order of start and pitch. A note left
// sounding at the end is shown as OPEN, a note started again while it
// sounds (which a synthesiser would cut at the first note-off) as AGAIN.
const char* readBackScript = R"(
f = MidiFile(sys.argv[1])
print(f.type, f.ticks_per_beat, len(f.tracks))
for t in f.tracks:
    now = 0; name = ''; channels = set(); sounding = {}; found = []; other = []
    for m in t:
        now += m.time
        if m.type == 'track_name':
            name = m.name
        elif m.type == 'set_tempo':
            other.append('tempo=%d' % m.tempo)
        elif m.type == 'control_change':
            other.append('cc%d=%d' % (m.control, m.value)); channels.add(m.channel)
        elif m.type == 'program_change':
            other.append('program=%d' % m.program); channels.add(m.channel)
        elif m.type == 'note_on' and m.velocity > 0:
            if sounding.get(m.note):
                other.append('AGAIN@%d' % now)
            sounding.setdefault(m.note, []).append((now, m.velocity)); channels.add(m.channel)
        elif m.type in ('note_on', 'note_off'):
            start, velocity = sounding[m.note].pop(0)
            found.append((start, m.note, now, velocity)); channels.add(m.channel)
    if any(sounding.values()):
        found.append((0, 0, 0, 0)); other.append('OPEN')
    notes = ' '.join('%d-%d:%d/%d' % (s, e, p, v) for s, p, e, v in sorted(found))
    print('%s|%s|%s|len=%d|%s' % (name, ','.join(str(c) for c in sorted(channels)), ' '.join(other), now, notes))
)";

// One expected note, in the start-end:pitch/velocity form that readBackScript prints; start and
// end are absolute ticks.
struct Note
{
    std::uint32_t start, end;
    int pitch, velocity;
};

// Builds a track line as the script prints it. The notes are taken by value so the caller's list
// is not reordered. Sorting by start and then pitch matches Python's sorted() on (start, pitch,
// end, velocity) wherever start and pitch differ.
std::string trackLine (const std::string& name, const std::string& channels, const std::string& other,
                       std::uint32_t length, std::vector<Note> notes)
{
    std::sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b)
               { return a.start != b.start ? a.start < b.start : a.pitch < b.pitch; });
    std::ostringstream line;
    line << name << "|" << channels << "|" << other << "|len=" << length << "|";
    for (std::size_t i = 0; i < notes.size(); ++i)
        line << (i > 0 ? " " : "") << notes[i].start << "-" << notes[i].end << ":" << notes[i].pitch << "/" << notes[i].velocity;
    return line.str();
}

// Splits the script's output at newlines. A trailing newline leaves no empty last element, because
// getline stops at end of input.
Lines linesOf (const std::string& text)
{
    Lines lines;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        lines.push_back (line);
    return lines;
}

// Copies each track's play range into loopFirst/loopLast. The tests call it after shaping the
// tracks and before exporting or reading heard steps.
void useLoops()
{
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        const auto range = playRangeFromLoop (t);
        loopFirst[t] = range.first;
        loopLast[t] = range.last;
    }
}

// first may be greater than last; track 2 below uses 30..1, which wraps past the end of the steps.
void setLoop (std::uint8_t track, std::uint8_t first, std::uint8_t last)
{
    trackProps[track].LoopStart = first;
    trackProps[track].LoopEnd = last;
    trackProps[track].LoopOn = 1;
}

// Fills Note slots from 0 in list order and leaves the later slots as they were. The default
// velocity of 95 is the /95 in the expected lines.
void setOn (std::uint8_t track, std::uint8_t step, std::initializer_list<std::uint8_t> notes, std::uint8_t gate, std::uint8_t velocity = 95)
{
    int slot = 0;
    for (auto n : notes)
        steps[track][step].Note[slot++] = n;
    steps[track][step].GateTime = gate;
    steps[track][step].Velocity = velocity;
}

class SongExportTest : public ::testing::Test
{
protected:
    // Points both the host and the export path at the temporary folder so each written file lands
    // there. Sequencer time runs at 48 per step unit while export uses 480 ticks per beat, which
    // gives the tick figures below.
    void SetUp() override
    {
        host.folder = folder.text();
        midiFilePath = folder.text();
        timeBase = 48;
        timeBaseExport = 480;
        bpmMax = 399;
        bpm = 120;
        playing = 0;
        actvTrk = 0;
        clearSequenceData();
        forgetMidiImport();
    }

    TempFolder folder;
    RecordingHost host;
};

// Worked numbers at 480 ticks per beat: an eighth is 240, so track 1's four steps take 960. A
// quarter is 480, and track 2's three heard steps take 1440. A sixteenth is 120, so track 4's 32
// steps make the longest length, 3840. Shorter tracks repeat until 3840. Track 3 has no notes and
// gets no chunk, so the file has four tracks.
TEST_F (SongExportTest, EveryTrackRepeatsItsOwnLoopToTheLongestAsAReaderSees)
{
    if (! pythonMidoAvailable)
        GTEST_SKIP() << "python3-mido is a Linux tool";

    // Track 1: eighths, a four-step loop (960 ticks): a short chord, a note
    // tied over the next step, a ratchet of two strikes on a step that plays
    // one pass in four.
    setStepTime (0, 3);
    setLoop (0, 0, 3);
    setOn (0, 0, { 60, 64 }, 1, 127);
    setOn (0, 1, { 62 }, 3);
    steps[0][2].MuteTie = muteTieTie;
    setOn (0, 3, { 67 }, 3);
    steps[0][3].Ratchet = 2;
    steps[0][3].Probability = 25;

    // Track 2 on channel 5: quarters, a loop 30..1 that wraps (1440 ticks:
    // the SKIP step takes no time, the MUTE step plays nothing).
    setChannel (1, 4);
    setVolume (1, 80);
    setProgramChange (1, 12);
    setLoop (1, 30, 1);
    setOn (1, 30, { 40 }, 3);
    setOn (1, 31, { 41 }, 3);
    steps[1][31].MuteTie = muteTieMute;
    setOn (1, 0, { 42 }, 3);
    steps[1][0].Skip = 1;
    setOn (1, 1, { 43 }, 0);

    // Track 3 has no notes; track 4 is the longest: 32 sixteenths (3840 ticks).
    setStepTime (3, 4);
    setOn (3, 0, { 36 }, 3);
    useLoops();

    std::filesystem::path written;
    ASSERT_TRUE (exportSong (&written));
    EXPECT_EQ (written.filename().string(), "Velka_261212_153005_song.mid");
    EXPECT_EQ (folder.names(), Lines { "Velka_261212_153005_song.mid" });

    std::vector<Note> first, second;
    // Four passes start at 0, 960, 1920 and 2880. The chord's gate 1 lasts 120 ticks, half an
    // eighth. Note 62 runs over its tied step, 240 to 720. The ratchet splits step 3 into 720-840
    // and 840-960.
    for (std::uint32_t o = 0; o < 3840; o += 960)
        first.insert (first.end(), { { o, o + 120, 60, 127 }, { o, o + 120, 64, 127 }, { o + 240, o + 720, 62, 95 },
                                     { o + 720, o + 840, 67, 95 }, { o + 840, o + 960, 67, 95 } });
    // Passes start at 0, 1440 and 2880. Note 43 (gate 0, 120 ticks) would start at 2880+960=3840,
    // which is not below 3840, so the last pass has only note 40.
    for (std::uint32_t o = 0; o < 3840; o += 1440)
    {
        second.push_back ({ o, o + 480, 40, 95 });
        if (o + 960 < 3840)
            second.push_back ({ o + 960, o + 1080, 43, 95 });
    }

    // tempo=500000 microseconds per beat is 120 bpm. Channel 5 reads as 4 because MIDI channels
    // count from 0. cc7=100 is the volume a track has when setVolume is not called.
    const Lines expected {
        "1 480 4",
        trackLine ("", "", "tempo=500000", 3840, {}),
        trackLine ("Track 1", "0", "cc7=100 program=0", 3840, first),
        trackLine ("Track 2", "4", "cc7=80 program=12", 3840, second),
        trackLine ("Track 4", "3", "cc7=100 program=0", 3840, { { 0, 120, 36, 95 } }),
    };
    // The path is quoted so the script receives it as a Python string literal.
    EXPECT_EQ (linesOf (runMidoScript (folder, readBackScript, "'" + written.string() + "'")), expected);
}

TEST_F (SongExportTest, ASongWithoutNotesIsTheTempoTrackAlone)
{
    useLoops();
    // With no notes anywhere, only the tempo track is written, and it ends at tick 0.
    const auto bytes = buildSongMidiFile();
    const auto read = readMidiFile (bytes.data(), bytes.size());
    ASSERT_EQ (read.error, MidiFileError::none);
    EXPECT_EQ (read.contents.format, 1);
    EXPECT_EQ (read.contents.division, 480);
    ASSERT_EQ (read.contents.tracks.size(), 1u);
    EXPECT_EQ (read.contents.tracks[0].endTick, 0u);

    // Export into a folder that does not exist returns false.
    EXPECT_FALSE (exportSongTo (folder.path / "no such folder" / "song.mid"));
}

// "Export Song" on a function pad writes the song beside the other exports
// and says how it went on the pads: "OK" in green, or "NG" in amber when
// the folder cannot take the file.
TEST_F (SongExportTest, TheExportSongPadWritesTheSongAndShowsTheOutcome)
{
    setOn (0, 0, { 60 }, 3);
    // funcPadAction is global, so it is set back to actionNone at the end.
    funcPadAction[2] = actionExportSong;
    const struct
    {
        bool folderThere;
        int colour;
    } cases[] { { true, Green }, { false, Amber } };
    // Both cases check the same single file name. The first case writes it, and the second, whose
    // folder is missing, must add nothing.
    for (const auto& c : cases)
    {
        clearOverlay();
        midiFilePath = c.folderThere ? folder.text() : (folder.path / "no such folder").string();
        functionPadEvent (firstFuncPad + 2, Press);
        functionPadEvent (firstFuncPad + 2, Release);
        EXPECT_EQ (folder.names(), Lines { "Velka_261212_153005_song.mid" }) << c.folderThere;
        // It is enough that at least one overlay cell shows the case's colour.
        EXPECT_GT (std::count (std::begin (overlay), std::end (overlay), c.colour), 0) << c.folderThere;
    }
    funcPadAction[2] = actionNone;
    clearOverlay();
}

// The heard steps of a play range: SKIP steps take no time and MUTE steps
// sound like OFF ones, so that is what comes back from a file.
Lines heardSteps (std::uint8_t track)
{
    Lines heard;
    const auto range = playRangeFromLoop (track);
    const int used = usedSteps (track);
    // Walks from range.first, wrapping modulo the used steps, and stops after range.last. A range
    // of 60..3 goes 60, 61, and so on up to the last used step, then 0 to 3. When first equals
    // last, exactly one step is read.
    for (int s = range.first;; s = (s + 1) % used)
    {
        const auto step = static_cast<std::uint8_t> (s);
        const auto status = getStepStatus (track, step);
        if (status != StepStatus::Skip)
        {
            // A MUTE step comes out as OFF because it sounds like one.
            std::string text = status == StepStatus::Tie ? "TIE" : "OFF";
            if (status == StepStatus::On)
            {
                text.clear();
                for (auto n : steps[track][step].Note)
                    if (n != none)
                        text += std::to_string (n) + " ";
                // The gate is compared as a level, not as ticks, so the step time must survive the
                // round trip for the levels to match.
                text += "v" + std::to_string (steps[track][step].Velocity) + " g" + std::to_string (getGateLevel (track, step));
            }
            heard.push_back (text);
        }
        if (s == range.last)
            break;
    }
    return heard;
}

// One round-trip case: the step time and triplet setting applied to every track, and a shape that
// writes the music onto a given track.
struct RoundTrip
{
    const char* name;
    std::uint8_t stepTime;
    std::uint8_t triplet;
    std::function<void (std::uint8_t track)> shape;
};

TEST_F (SongExportTest, ASongExportedAndImportedBackGivesTheSameSteps)
{
    const std::vector<RoundTrip> cases {
        { "chords and velocities", 2, 0, [] (std::uint8_t t)
          {
              setOn (t, 0, { 60, 64, 67 }, 2, 127);
              setOn (t, 2, { 48 }, 0, 31);
              setOn (t, 3, { 50, 55, 59, 62, 65, 69 }, 1, 70);
              setLoop (t, 0, 4);
          } },
        { "ties", 3, 0, [] (std::uint8_t t)
          {
              setOn (t, 0, { 60 }, 3);
              steps[t][1].MuteTie = muteTieTie;
              steps[t][2].MuteTie = muteTieTie;
              setOn (t, 3, { 62, 65 }, 3);
              steps[t][4].MuteTie = muteTieTie;
              setOn (t, 5, { 64 }, 1);
              setLoop (t, 0, 6);
          } },
        { "triplets and every gate level", 4, 1, [] (std::uint8_t t)
          {
              for (std::uint8_t g = 0; g < 4; ++g)
                  setOn (t, g, { static_cast<std::uint8_t> (60 + g) }, g);
              setLoop (t, 0, 5);
          } },
        { "a loop that wraps across the blocks", 2, 0, [] (std::uint8_t t)
          {
              // Two blocks are needed for step 60 to exist.
              setBlocks (t, 2);
              setOn (t, 60, { 70 }, 3);
              steps[t][61].MuteTie = muteTieTie;
              setOn (t, 0, { 72 }, 1);
              setOn (t, 3, { 74 }, 2);
              setLoop (t, 60, 3);
          } },
        { "SKIP and MUTE steps", 4, 0, [] (std::uint8_t t)
          {
              setOn (t, 0, { 60 }, 3);
              setOn (t, 1, { 61 }, 3);
              steps[t][1].Skip = 1;
              setOn (t, 2, { 62 }, 3);
              steps[t][2].MuteTie = muteTieMute;
              setOn (t, 3, { 63 }, 2);
              setLoop (t, 0, 4);
          } },
        { "all four blocks", 4, 0, [] (std::uint8_t t)
          {
              setBlocks (t, 4);
              setOn (t, 0, { 36 }, 3);
              setOn (t, 127, { 38 }, 1);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        clearSequenceData();
        for (std::uint8_t t = 0; t < numTracks; ++t)
        {
            setStepTime (t, c.stepTime);
            setTripret (t, c.triplet);
        }
        // The same music on tracks 2 and 4, so each comes back from its own
        // track chunk (file tracks 1 and 2).
        c.shape (1);
        c.shape (3);
        useLoops();
        // The expected steps are taken before export, from the track as it was written.
        const auto heard = heardSteps (1);
        const auto file = folder.path / "song.mid";
        ASSERT_TRUE (exportSongTo (file));

        // File track 0 holds the tempo, and tracks 1 and 3 have no notes and get no chunk. So
        // track 2 is the first note chunk and track 4 the second.
        for (const auto [velkaTrack, fileTrack] : { std::pair { 1, 1 }, std::pair { 3, 2 } })
        {
            const auto t = static_cast<std::uint8_t> (velkaTrack);
            // The steps are reset to their defaults so the import must rebuild every step rather
            // than leave old ones behind.
            for (int s = 0; s < numSteps; ++s)
                steps[t][s] = makeDefaultStep (static_cast<std::uint8_t> (s));
            const auto outcome = importMidiFile (file, t, fileTrack);
            ASSERT_GT (outcome.notesPlaced, 0) << outcome.message;
            // A message that mentions the step time fails the case.
            EXPECT_EQ (outcome.message.find ("Step time"), std::string::npos) << outcome.message;
            // velkaTrack + 1 gives the track number counted from 1, as the track names in the file
            // are.
            EXPECT_EQ (heardSteps (t), heard) << "track " << velkaTrack + 1;
        }
    }
}
} // namespace
