/*
 * Checks importMidiFile and importMidiContents on files written by python3 with mido. Each test
 * makes a file with a script, imports it into a track and compares the track's play range, written
 * as text by playRangeOf, with the expected steps. The tests also check the step time and triplet
 * the import chooses, parts of its message and notesPlaced, which is -1 when the import is
 * refused. Further tests cover format 1 track summaries and choice, and undo of an import until
 * the track is next edited.
 */
#include "MidiFilesByPython.h"
#include "RecordingHost.h"
#include "RepeatedNoteFile.h"
#include "TempFolder.h"

#include "engine/Playback.h"
#include "engine/SequenceData.h"
#include "files/MidiImport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Lines = std::vector<std::string>;

// A step as text: "OFF", "TIE", "MUTE", "SKIP", or its notes, velocity and
// gate level, such as "60 64 v110 g3".
std::string describeStep (std::uint8_t track, std::uint8_t step)
{
    // Off, Tie, Mute and Skip steps print only their status; On steps fall through to list their
    // notes.
    switch (getStepStatus (track, step))
    {
        case StepStatus::Off: return "OFF";
        case StepStatus::Tie: return "TIE";
        case StepStatus::Mute: return "MUTE";
        case StepStatus::Skip: return "SKIP";
        case StepStatus::On: break;
    }
    std::string text;
    // Empty slots are left out, so a chord shows only the notes it holds.
    for (auto n : steps[track][step].Note)
        if (n != none)
            text += std::to_string (n) + " ";
    return text + "v" + std::to_string (steps[track][step].Velocity) + " g" + std::to_string (getGateLevel (track, step));
}

// The steps of the play range, in play order.
Lines playRangeOf (std::uint8_t track)
{
    Lines lines;
    const auto range = playRangeFromLoop (track);
    const int used = usedSteps (track);
    // Walks from the first step of the range to the last, wrapping at usedSteps, with both ends
    // included. A wrapping loop from 40 to 3 is therefore listed as 40 and on, then 0 to 3.
    for (int s = range.first;; s = (s + 1) % used)
    {
        lines.push_back (describeStep (track, static_cast<std::uint8_t> (s)));
        if (s == range.last)
            break;
    }
    return lines;
}

class MidiImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test here needs a file made by mido, so all of them are skipped where it cannot
        // run.
        if (! pythonMidoAvailable)
            GTEST_SKIP() << "python3-mido is a Linux tool";
        timeBase = 48;
        playing = 0;
        actvTrk = 0;
        clearSequenceData();
        // Clears the state of any earlier import before each test.
        forgetMidiImport();
    }

    // Runs a mido script that saves its file to sys.argv[1], then imports it.
    MidiImportOutcome importScript (const std::string& body, std::uint8_t track = 0, int fileTrack = -1)
    {
        const auto file = folder.path / "made.mid";
        const auto printed = runMidoScript (folder, body, "'" + file.string() + "'");
        // The script must print nothing; any output means the file was not made as intended.
        EXPECT_EQ (printed, "") << body;
        // fileTrack -1 leaves the choice of track chunk to the import, which takes the first one
        // with notes.
        return importMidiFile (file, track, fileTrack);
    }

    TempFolder folder;
    RecordingHost host;
};

struct ImportCase
{
    const char* name;
    // The step time set before the import; stepTime and triplet are what the track must have after
    // it.
    std::uint8_t ownStepTime;
    std::string script;
    int placed;
    std::uint8_t stepTime;
    std::uint8_t triplet;
    // The play range expected after the import; an empty list means the steps are not compared.
    Lines steps;
    // Each part must appear somewhere in the import's message.
    std::vector<std::string> saying; // parts of the message
};

TEST_F (MidiImportTest, FilesFromAnotherProgramLandOnTheStepsTheyBelongTo)
{
    // With 96 ticks per quarter, quarters fill one step each. 480 ticks with 120-tick notes gives
    // StepTime 4, named 1/16. At 960 the notes lie on 320-tick steps, a third of a quarter, so the
    // import chooses a triplet. In the coarser file the steps are 120 ticks: 490 snaps to step 4
    // and 955 to step 8, and the 480-tick note holds step 0 and ties over the next three.
    const std::vector<ImportCase> cases {
        { "format 0, division 96, quarter notes of half length: the track's own 1/4", 2,
          "f = MidiFile(type=0, ticks_per_beat=96)\n"
          "f.tracks.append(track_of(notes([(0, 48, 60, 100), (96, 48, 62, 90), (192, 48, 64, 80), (288, 48, 65, 70)])))\n"
          "f.save(sys.argv[1])",
          4, 2, 0, { "60 v100 g1", "62 v90 g1", "64 v80 g1", "65 v70 g1" }, {} },

        { "division 480, sixteenths: 1/16 is chosen and said", 2,
          "f = MidiFile(type=0, ticks_per_beat=480)\n"
          "f.tracks.append(track_of(notes([(i * 120, 120, 60 + i, 100) for i in range(6)])))\n"
          "f.save(sys.argv[1])",
          6, 4, 0, { "60 v100 g3", "61 v100 g3", "62 v100 g3", "63 v100 g3", "64 v100 g3", "65 v100 g3" },
          { "Step time set to 1/16 to keep the rhythm" } },

        { "division 960, eighth triplets: 1/8 triplet", 2,
          "f = MidiFile(type=0, ticks_per_beat=960)\n"
          "f.tracks.append(track_of(notes([(0, 320, 60, 100), (320, 160, 62, 100), (640, 80, 64, 100)])))\n"
          "f.save(sys.argv[1])",
          3, 3, 1, { "60 v100 g3", "62 v100 g1", "64 v100 g0" }, { "1/8 triplet" } },

        { "a coarser file keeps the track's own 1/16; slightly early and late notes snap", 4,
          "f = MidiFile(type=0, ticks_per_beat=480)\n"
          "f.tracks.append(track_of(notes([(0, 480, 48, 127), (490, 110, 50, 60), (955, 100, 52, 60)])))\n"
          "f.save(sys.argv[1])",
          3, 4, 0, { "48 v127 g3", "TIE", "TIE", "TIE", "50 v60 g3", "OFF", "OFF", "OFF", "52 v60 g2" }, {} },

        { "a chord keeps its loudest velocity and its longest note; ties stop at a step with notes", 2,
          "f = MidiFile(type=0, ticks_per_beat=96)\n"
          "f.tracks.append(track_of(notes([(0, 288, 67, 50), (0, 96, 60, 110), (0, 48, 64, 80), (192, 96, 72, 30),"
          " (288, 30, 74, 40), (384, 120, 76, 90)])))\n"
          "f.save(sys.argv[1])",
          6, 2, 0, { "60 64 67 v110 g3", "TIE", "72 v30 g3", "74 v40 g0", "76 v90 g3" }, {} },

        { "two channels merged; a tempo change moves no note", 2,
          "f = MidiFile(type=0, ticks_per_beat=96)\n"
          "ev = notes([(0, 96, 60, 100), (192, 96, 62, 100)], 2) + notes([(96, 96, 36, 100)], 9)\n"
          "ev.append((100, MetaMessage('set_tempo', tempo=400000)))\n"
          "f.tracks.append(track_of(ev))\n"
          "f.save(sys.argv[1])",
          3, 2, 0, { "60 v100 g3", "36 v100 g3", "62 v100 g3" }, { "channels 3, 10 were merged" } },

        { "off every grid: 1/32 and the moved notes counted", 2,
          "f = MidiFile(type=0, ticks_per_beat=96)\n"
          "f.tracks.append(track_of(notes([(0, 12, 60, 100), (12, 12, 61, 100), (16, 12, 62, 100), (24, 12, 63, 100), (36, 12, 64, 100)])))\n"
          "f.save(sys.argv[1])",
          5, 5, 0, { "60 v100 g3", "61 62 v100 g3", "63 v100 g3", "64 v100 g3" },
          { "Step time set to 1/32", "1 notes were moved by more than a quarter of a step" } },

        { "eight notes on a step and one after step 128: dropped and counted in one sentence", 2,
          "f = MidiFile(type=0, ticks_per_beat=96)\n"
          "f.tracks.append(track_of(notes([(0, 96, 60 + i, 100) for i in range(8)] + [(127 * 96, 96, 50, 100), (130 * 96, 96, 51, 100)])))\n"
          "f.save(sys.argv[1])",
          7, 2, 0, {}, { "3 notes did not fit and were dropped (2 beyond six on a step, 1 after step 128)" } },
    };

    // The chord case sets loudest velocity 110 and longest length 288 for the whole chord, three
    // steps, so one TIE follows and the tie stops at step 2 where 72 begins. Channels 2 and 9 are
    // reported as 3 and 10. With 12-tick steps, 16 snaps to step 1 and is off by a third of a
    // step, so one note counts as moved. The eight notes place six, 2 are dropped beyond six and 1
    // after step 128, so 7 are placed.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        clearSequenceData();
        // Each case starts from its own step time, so a chosen step time can be told apart from
        // one that was kept.
        ASSERT_TRUE (setStepTime (0, c.ownStepTime));
        const auto outcome = importScript (c.script);
        EXPECT_EQ (outcome.notesPlaced, c.placed) << outcome.message;
        EXPECT_EQ (trackProps[0].StepTime, c.stepTime);
        EXPECT_EQ (trackProps[0].Tripret, c.triplet);
        if (! c.steps.empty())
            EXPECT_EQ (playRangeOf (0), c.steps);
        for (const auto& part : c.saying)
            EXPECT_NE (outcome.message.find (part), std::string::npos) << outcome.message;
        // When the step time is unchanged, the message must not mention it.
        if (c.stepTime == c.ownStepTime)
            EXPECT_EQ (outcome.message.find ("Step time"), std::string::npos) << outcome.message;
    }

    // Notes that all start after step 128: refused, the track as it was.
    const auto late = importScript ("f = MidiFile(type=0, ticks_per_beat=96)\n"
                                    "f.tracks.append(track_of(notes([(200 * 96, 96, 60, 100)])))\n"
                                    "f.save(sys.argv[1])");
    // The refused import must leave track 0 as the last case left it; the checks after it depend
    // on that.
    EXPECT_EQ (late.notesPlaced, -1);
    EXPECT_NE (late.message.find ("nothing was imported"), std::string::npos) << late.message;

    // The last case filled all four blocks: no loop, 128 steps, the first a
    // chord of the six first notes, step 127 the note that still fitted.
    EXPECT_EQ (trackProps[0].Blocks, 4);
    // The note at 127*96 filled step 127, so all four blocks are used and the import sets no loop.
    EXPECT_EQ (trackProps[0].LoopOn, 0);
    EXPECT_EQ (describeStep (0, 0), "60 61 62 63 64 65 v100 g3");
    EXPECT_EQ (describeStep (0, 127), "50 v100 g3");
}

// At 480 ticks per quarter the step is a quarter. End of Track falls at 1200 + 2640 = 3840, eight
// steps, so the loop ends at 7 even though the last note ends at step 2.
TEST_F (MidiImportTest, TheLoopCoversTheMusicUpToTheEndOfTheTrackChunk)
{
    // Two notes, then the track chunk runs on to the end of bar 2 (the
    // end_of_track event 5 quarters after the last note-off).
    const auto outcome = importScript (
        "f = MidiFile(type=0, ticks_per_beat=480)\n"
        "t = track_of(notes([(0, 240, 60, 100), (480 * 2, 240, 62, 100)]))\n"
        "t.append(MetaMessage('end_of_track', time=480 * 5 + 240))\n"
        "f.tracks.append(t)\n"
        "f.save(sys.argv[1])");
    EXPECT_EQ (outcome.notesPlaced, 2) << outcome.message;
    EXPECT_EQ (trackProps[0].Blocks, 1);
    EXPECT_EQ (trackProps[0].LoopOn, 1);
    EXPECT_EQ (trackProps[0].LoopStart, 0);
    EXPECT_EQ (trackProps[0].LoopEnd, 7);
    EXPECT_EQ (loopFirst[0].load(), 0);
    EXPECT_EQ (loopLast[0].load(), 7);

    // 40 sixteenths run into a second block.
    importScript ("f = MidiFile(type=0, ticks_per_beat=96)\n"
                  "f.tracks.append(track_of(notes([(i * 24, 12, 60, 100) for i in range(40)])))\n"
                  "f.save(sys.argv[1])");
    // 40 sixteenths at 96 ticks per quarter are 24-tick steps with StepTime 4. Steps 0 to 39 spill
    // past the first block, and the loop ends at step 39.
    EXPECT_EQ (trackProps[0].Blocks, 2);
    EXPECT_EQ (trackProps[0].LoopEnd, 39);
    EXPECT_EQ (trackProps[0].StepTime, 4);
}

struct PairingCase
{
    const char* name;
    std::string events; // (tick, message) pairs made with on, off and zero
    // The script turns this absolute tick into a delta by taking away the sum of the times already
    // in the track.
    std::string endOfTrack; // the End of Track's tick, or empty: at the last event
    Lines steps;
};

// On steps of 96 ticks a note's length shows as its gate (under half a step
// g0, under three quarters g1, longer g3) and, from a step and a half, as
// ties to the steps after it.
TEST_F (MidiImportTest, EachNoteOffEndsTheEarliestSoundingNoteOfItsChannelAndPitch)
{
    // With 96-tick steps: in the first case the zero at 120 ends the note of tick 0 (1.25 steps,
    // no tie), and the one at 360 ends the note of tick 96 (2.75 steps, two ties). In the third
    // case only off(48, 60) ends anything. In the last case the second note runs from 96 to the
    // End of Track at 288, two steps, so one tie follows.
    const std::vector<PairingCase> cases {
        { "overlapping notes of one key: the first note-off ends the first note",
          "on(0, 60), on(96, 60), zero(120, 60), zero(360, 60)", "",
          { "60 v100 g3", "60 v100 g3", "TIE", "TIE" } },

        { "a note-off message and a note-on of velocity 0 both end a note",
          "on(0, 60), off(48, 60), on(96, 62), zero(120, 62)", "",
          { "60 v100 g1", "62 v100 g0" } },

        { "note-offs with nothing of theirs sounding end nothing: before the note, of another channel or pitch, after it",
          "off(0, 60), on(0, 60), off(24, 60, 1), zero(24, 61), off(48, 60), zero(72, 60), on(96, 62), zero(192, 62)", "",
          { "60 v100 g1", "62 v100 g3" } },

        { "notes still sounding at the end of the track end with it, the later of a key too",
          "on(0, 60), on(96, 60), zero(120, 60)", "288",
          { "60 v100 g3", "60 v100 g3", "TIE" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        clearSequenceData();
        // StepTime 2 gives one 96-tick step per quarter, on which the gates and ties of the cases
        // are worked out.
        ASSERT_TRUE (setStepTime (0, 2));
        const auto outcome = importScript (
            "def on(t, p, ch=0): return (t, Message('note_on', note=p, velocity=100, channel=ch))\n"
            "def zero(t, p, ch=0): return (t, Message('note_on', note=p, velocity=0, channel=ch))\n"
            "def off(t, p, ch=0): return (t, Message('note_off', note=p, velocity=64, channel=ch))\n"
            "f = MidiFile(type=0, ticks_per_beat=96)\n"
            "t = track_of([" + c.events + "])\n"
            + (c.endOfTrack.empty() ? "" : "t.append(MetaMessage('end_of_track', time=" + c.endOfTrack + " - sum(m.time for m in t)))\n")
            + "f.tracks.append(t)\n"
              "f.save(sys.argv[1])");
        EXPECT_GT (outcome.notesPlaced, 0) << outcome.message;
        EXPECT_EQ (playRangeOf (0), c.steps);
    }
}

TEST_F (MidiImportTest, AFileThatGoesOnPastTheLastStepIsCutShortThere)
{
    // 50,000 sixteenths of one key, all ended at the last start: 510 start
    // within 128 quarter-note steps, the longest steps an import may choose.
    const auto bytes = repeatedNoteFile (50000, 24);
    const auto read = readMidiFile (bytes.data(), bytes.size());
    ASSERT_EQ (read.error, MidiFileError::none);
    ASSERT_TRUE (setStepTime (0, 2));
    // importMidiContents takes an already-read file, so no script or disk is involved.
    const auto outcome = importMidiContents (read.contents, 0, -1);
    EXPECT_EQ (outcome.notesPlaced, 128) << outcome.message;
    EXPECT_EQ (trackProps[0].StepTime, 4);
    // 49872 is 50000 - 128, the notes left over after one per step on all 128 steps.
    EXPECT_NE (outcome.message.find ("49872 notes did not fit and were dropped (0 beyond six on a step, 49872 after step 128)"),
               std::string::npos) << outcome.message;
    EXPECT_NE (outcome.message.find ("cut short"), std::string::npos) << outcome.message;
    EXPECT_EQ (describeStep (0, 127), "60 v100 g3");

    // A note sounding where the import is cut short (half a step before
    // step 128) still ends at its own note-off, which comes after the note
    // that cut it short: 68 ticks, not the rest of the track.
    ASSERT_TRUE (setStepTime (0, 2));
    // Note 64 starts half a step before step 128 and snaps to step 128, which cuts the import
    // short. Note 62 started on step 127 before that, and its note-off at 68 ticks still ends it.
    const auto held = importScript ("f = MidiFile(type=0, ticks_per_beat=96)\n"
                                    "f.tracks.append(track_of([(127 * 96, Message('note_on', note=62, velocity=90)),"
                                    " (127 * 96 + 48, Message('note_on', note=64, velocity=90)),"
                                    " (127 * 96 + 68, Message('note_off', note=62)), (129 * 96, Message('note_off', note=64))]))\n"
                                    "f.save(sys.argv[1])");
    EXPECT_EQ (held.notesPlaced, 1) << held.message;
    EXPECT_NE (held.message.find ("cut short"), std::string::npos) << held.message;
    EXPECT_EQ (describeStep (0, 127), "62 v90 g2");
}

TEST_F (MidiImportTest, FormatOneTrackChoiceWithItsChannelProgramAndVolume)
{
    // Three track chunks: a tempo track with no notes, Bass on channel 1 and Lead on channel 5,
    // which also sets program 33 and volume 90.
    const std::string script =
        "f = MidiFile(type=1, ticks_per_beat=480)\n"
        "f.tracks.append(track_of([(0, MetaMessage('set_tempo', tempo=600000))], 'Tempo'))\n"
        "f.tracks.append(track_of(notes([(0, 480, 40, 100)], 1), 'Bass'))\n"
        "lead = notes([(0, 240, 72, 100), (480, 240, 74, 100), (960, 240, 76, 100)], 5)\n"
        "lead += [(0, Message('program_change', program=33, channel=5)), (0, Message('control_change', control=7, value=90, channel=5))]\n"
        "f.tracks.append(track_of(lead, 'Lead'))\n"
        "f.save(sys.argv[1])";
    const auto file = folder.path / "made.mid";
    ASSERT_EQ (runMidoScript (folder, script, "'" + file.string() + "'"), "");

    // The path overload is used here so the summaries come from the same file the import reads.
    const auto read = readMidiFile (file);
    ASSERT_EQ (read.error, MidiFileError::none);
    const auto summaries = summariseMidiTracks (read.contents);
    ASSERT_EQ (summaries.size(), 3u);
    EXPECT_EQ (summaries[0].name, "Tempo");
    EXPECT_EQ (summaries[0].notes, 0);
    EXPECT_EQ (summaries[1].name, "Bass");
    // channels is a bit mask with one bit per channel, bit 1 for channel 1.
    EXPECT_EQ (summaries[1].channels, 1u << 1);
    EXPECT_EQ (summaries[2].notes, 3);
    EXPECT_EQ (summaries[2].channels, 1u << 5);
    // The tempo chunk has no notes, so the first track with notes is chunk 1, Bass.
    EXPECT_EQ (firstMidiTrackWithNotes (read.contents), 1);

    // By default the first track with notes; by index the one named.
    EXPECT_EQ (importMidiFile (file, 2, -1).notesPlaced, 1);
    EXPECT_EQ (trackChannel[2], 1);
    // File track 2 is Lead. Its name appears in the message in quotes, and its channel, program
    // and volume move to track 3 with it.
    const auto outcome = importMidiFile (file, 3, 2);
    EXPECT_EQ (outcome.notesPlaced, 3) << outcome.message;
    EXPECT_NE (outcome.message.find ("\"Lead\""), std::string::npos) << outcome.message;
    EXPECT_EQ (trackChannel[3], 5);
    EXPECT_EQ (getProgramChange (3), 33);
    EXPECT_EQ (getVolume (3), 90);
    EXPECT_EQ (playRangeOf (3), (Lines { "72 v100 g1", "74 v100 g1", "76 v100 g1" }));

    // Track chunks without notes or out of range are refused.
    EXPECT_EQ (importMidiFile (file, 3, 0).notesPlaced, -1);
    // Chunk 0 has no notes, chunk 3 does not exist, and destination track 4 is refused even with a
    // good chunk.
    EXPECT_EQ (importMidiFile (file, 3, 3).notesPlaced, -1);
    EXPECT_EQ (importMidiFile (file, 4, 1).notesPlaced, -1);
}

// A copy of everything an import of one track can change: the track's steps, properties and
// channel, and the volume and program of every channel, since an import sets those on its new
// channel.
struct TrackImage
{
    StepRecord steps[numSteps];
    TrackProp props;
    std::uint8_t channel;
    std::uint8_t volumes[numChannels];
    std::uint8_t programs[numChannels];

    static TrackImage of (std::uint8_t track)
    {
        // Zero-initialized before the copies, and compared byte for byte by operator==.
        TrackImage image {};
        std::memcpy (image.steps, ::steps[track], sizeof (image.steps));
        image.props = trackProps[track];
        image.channel = trackChannel[track];
        std::memcpy (image.volumes, channelVolume, sizeof (image.volumes));
        std::memcpy (image.programs, channelProgram, sizeof (image.programs));
        return image;
    }

    bool operator== (const TrackImage& other) const
    {
        return std::memcmp (steps, other.steps, sizeof (steps)) == 0 && std::memcmp (&props, &other.props, sizeof (props)) == 0
            && channel == other.channel && std::memcmp (volumes, other.volumes, sizeof (volumes)) == 0
            && std::memcmp (programs, other.programs, sizeof (programs)) == 0;
    }
};

TEST_F (MidiImportTest, UndoBringsTheTrackBackUntilItsNextEdit)
{
    // Channel 6 with program 12, so an import moves the track to channel 6 and changes that
    // channel's program.
    const std::string script =
        "f = MidiFile(type=0, ticks_per_beat=96)\n"
        "ev = notes([(0, 24, 60, 100), (24, 24, 62, 100)], 6) + [(0, Message('program_change', program=12, channel=6))]\n"
        "f.tracks.append(track_of(ev))\n"
        "f.save(sys.argv[1])";
    const auto file = folder.path / "made.mid";
    ASSERT_EQ (runMidoScript (folder, script, "'" + file.string() + "'"), "");
    const auto damaged = folder.path / "damaged.mid";
    // The MTrk chunk claims 9 bytes but only one follows, so the reader refuses the file with
    // chunkPastEnd.
    folder.write ("damaged.mid", { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 9, 0 });

    // A track far from the defaults: 1/8 triplet, two blocks, a wrapping loop,
    // swing, channel 3 with its own volume and program, notes and a tie.
    auto shapeTrack = []
    {
        clearSequenceData();
        setStepTime (1, 3);
        setTripret (1, 1);
        setBlocks (1, 2);
        trackProps[1].LoopStart = 40;
        trackProps[1].LoopEnd = 3;
        trackProps[1].LoopOn = 1;
        setSwingValue (1, 6);
        setChannel (1, 2);
        setVolume (1, 80);
        setProgramChange (1, 7);
        steps[1][5].Note[0] = 64;
        steps[1][6].MuteTie = muteTieTie;
        // Channel 6 is not the track's channel, but the import changes its program, so undo must
        // restore this 99.
        channelProgram[6] = 99;
    };

    shapeTrack();
    const auto before = TrackImage::of (1);
    // Before any import there is nothing to undo, and asking for it does nothing.
    EXPECT_FALSE (canUndoMidiImport());
    EXPECT_FALSE (undoMidiImport().undone);

    ASSERT_EQ (importMidiFile (file, 1, -1).notesPlaced, 2);
    EXPECT_EQ (trackChannel[1], 6);
    EXPECT_EQ (channelProgram[6], 12);
    EXPECT_TRUE (canUndoMidiImport());

    // A refused file changes nothing, the kept track included.
    const auto imported = TrackImage::of (1);
    // The refusal must leave the imported track and its undo in place.
    const auto refused = importMidiFile (damaged, 1, -1);
    EXPECT_EQ (refused.notesPlaced, -1);
    EXPECT_EQ (refused.message, midiFileErrorText (MidiFileError::chunkPastEnd));
    EXPECT_TRUE (TrackImage::of (1) == imported);
    EXPECT_TRUE (canUndoMidiImport());

    // Other tracks may change; the imported one is back as it was.
    steps[0][0].Note[0] = 50;
    // An edit on track 0 does not end the undo of track 1.
    const auto undo = undoMidiImport();
    EXPECT_TRUE (undo.undone) << undo.message;
    EXPECT_TRUE (TrackImage::of (1) == before);
    // Undo restores loopFirst and loopLast too, not only the loop properties.
    EXPECT_EQ (loopFirst[1].load(), 40);
    EXPECT_EQ (loopLast[1].load(), 3);
    EXPECT_FALSE (canUndoMidiImport());

    // An edit of the track after the import ends the undo.
    shapeTrack();
    ASSERT_EQ (importMidiFile (file, 1, -1).notesPlaced, 2);
    // Any edit of the imported track afterwards ends the undo, and the edit stays.
    setGateLevel (1, 0, 1);
    EXPECT_FALSE (canUndoMidiImport());
    const auto late = undoMidiImport();
    EXPECT_FALSE (late.undone);
    EXPECT_NE (late.message.find ("changed after the import"), std::string::npos) << late.message;
    EXPECT_EQ (getGateLevel (1, 0), 1);

    // While playing the channel is left as it is, and said.
    shapeTrack();
    // While playing, the import keeps the track on its channel: channel 2 is reported as 3, and
    // that channel's program stays 7. The notes are still placed, and undo still works.
    playing = 1;
    const auto live = importMidiFile (file, 1, -1);
    EXPECT_EQ (live.notesPlaced, 2);
    EXPECT_EQ (trackChannel[1], 2);
    EXPECT_EQ (channelProgram[2], 7);
    EXPECT_NE (live.message.find ("stays on channel 3 while playing"), std::string::npos) << live.message;
    EXPECT_TRUE (undoMidiImport().undone);
    playing = 0;
    EXPECT_TRUE (TrackImage::of (1) == before);
}
} // namespace
