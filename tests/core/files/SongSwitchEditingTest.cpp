#include "PadFixture.h"
#include "TempFolder.h"

#include "controller/input/Snapshots.h"
#include "controller/leds/LedFeedback.h"
#include "controller/profiles/ControllerProfiles.h"
#include "controller/properties/PropertyEdit.h"
#include "controller/scales/ScaleMode.h"
#include "files/FileWriting.h"
#include "files/Song.h"
#include "files/SongLibrary.h"
#include "files/SongSession.h"

#include <functional>
#include <memory>
#include <string>

namespace
{
constexpr std::uint8_t clipboardPad = firstFuncPad; // "Clipboard 1"
constexpr int ticksToBarLine = 192;                 // after the first tick of the start

// Song "One" (Tr1: step 0 note 60, step 9 note 64, the user scale, made
// major from scale 2) plays;
// a switch to "Two" (Tr1: step 0 note 72, major) is queued for the next bar.
class SongSwitchEditingTest : public PadFixture
{
protected:
    // A fresh core and song folder for each case.
    void startCase()
    {
        PadFixture::SetUp();
        folder = std::make_unique<TempFolder>();
        recorder.folder = folder->text();
        std::fill (std::begin (padDown), std::end (padDown), 0);
        funcPadAction[0] = 1;
        clearSnapshotStore();
        songFolder.clear();
        currentSong.clear();
        beginSongSession (false);

        setNotes (0, { 60 });
        setNotes (9, { 64 });
        for (const int pc : { 0, 2, 4, 5, 7, 9, 11 })
            scaleBuffer[pc] = 1;
        scaleBeforeBuffer = 2;
        scale = userScaleBufferType;
        ASSERT_TRUE (saveSongAs ("One", false).done());
        ASSERT_TRUE (newSong ("Two", false).done());
        setNotes (0, { 72 });
        scale = 1;
        ASSERT_TRUE (saveCurrentSong());
        ASSERT_TRUE (openSong ("One").done());
        two = file ("Two");

        startPlayback ({});
        tick();
        ASSERT_TRUE (openSong ("Two").done());
        ASSERT_EQ (queuedSongName(), "Two");
    }

    void endCase()
    {
        stopPlayback();
        collectSongSwitch();
        setMode (MainMode);
        currentSong.clear();
        scale = 1;
        scaleBeforeBuffer = 1;
        for (auto& pc : scaleBuffer)
            pc = 0;
        PadFixture::TearDown();
    }

    void TearDown() override { endCase(); }

    static std::string file (const std::string& name)
    {
        std::string bytes;
        readWholeFile (songFilePath (name), bytes);
        return bytes;
    }

    static std::string modelBytes()
    {
        auto song = std::make_unique<Song>();
        captureSong (*song);
        return encodeSong (*song);
    }

    static void ticksToSwitch()
    {
        for (int i = 0; i < ticksToBarLine; ++i)
            tick();
    }

    std::unique_ptr<TempFolder> folder;
    std::string two;
};

// Whatever the editors hold when the switch lands ends in the song it belongs
// to: a paste preview never pasted is in neither song, an edit made stays
// with the song that played, and nothing of it reaches the song switched to,
// whether it was begun before the tick switched or after it, before the
// message thread took the switch up.
TEST_F (SongSwitchEditingTest, EditingStateEndsInTheSongItBelongsTo)
{
    struct Case
    {
        const char* name;
        std::function<void()> before; // before the bar line
        std::function<void()> after;  // once the tick switched, before the switch is taken up
        // In One.velka: Tr1's step `step` holds `note` (none: empty), and Tr1 has
        // `snapshots` snapshots.
        std::uint8_t step;
        std::uint8_t note;
        std::uint8_t snapshots;
    };
    const Case cases[] {
        { "paste preview held", [this] {
             press (clipboardPad);
             press (1);
             ASSERT_EQ (steps[0][1].Note[0], 64) << "the preview is drawn";
         }, {}, 1, none, 0 },
        { "paste armed, its preview taken back by the step pad", [this] {
             press (clipboardPad);
             tap (2);
         }, {}, 2, none, 0 },
        { "paste preview drawn after the tick switched", {}, [this] {
             press (clipboardPad);
             press (1);
         }, 1, none, 0 },
        { "paste preview taken back from the controller after the tick switched", [this] {
             press (clipboardPad);
             press (0);
             ASSERT_EQ (steps[0][0].Note[0], 64) << "the preview is drawn";
         }, [] {
             // The Launchpad sends a pad's release as a note-off on the note its LED takes.
             OutMessage led;
             ASSERT_TRUE (makeLedMessage (0, Green, led));
             const std::uint8_t releaseOfStep0[] { 0x90, led.data()[1], 0 };
             const MidiInputMessage message[] { { releaseOfStep0, 3 } };
             handleMidiInput (message, 1, MidiInputSource::Controller);
             ASSERT_EQ (padDown[0], 0);
         }, 0, 60, 0 },
        { "held step with a note entered", [this] {
             press (3);
             press (padOfNote (67));
         }, {}, 3, 67, 0 },
        { "entry armed by Shift on a held step", [this] {
             press (4);
             tap (shiftPad);
             release (4);
             ASSERT_EQ (entryArmed, 1);
         }, {}, 4, none, 0 },
        { "range selected", [this] {
             press (5);
             tap (7);
             release (5);
             ASSERT_NE (selectionAnchor, none);
         }, {}, 5, none, 0 },
        { "Snapshot mode with the live steps kept", [this] {
             enterSnapshotMode();
             tap (firstSnapshotKeepPad);
         }, {}, 9, 64, 1 },
        { "Command mode, a transposition held", [this] {
             setMode (CommandMode);
             press (8);
             tap (9);
             release (8);
             tap (transposePad);
             press (upPad);
             ASSERT_EQ (steps[0][9].Note[0], 65);
         }, {}, 9, 65, 0 },
        { "Scale mode, the save panel showing the scale the user scale was made from", [this] {
             setMode (ScaleMode);
             tap (saveScalePanel);
             ASSERT_EQ (scale, 2);
         }, {}, 9, 64, 0 },
        { "Property mode, the action pad of Clear Sequence Data held", [this] {
             setMode (PropertyMode);
             tap (generalCategory);
             tap (42);
             press (propertyActionPad);
         }, {}, 9, 64, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        startCase();
        clipboard[0][0] = steps[0][9];
        clipCount[0] = 1;
        if (c.before)
            c.before();
        ticksToSwitch();
        if (c.after)
            c.after();
        collectSongSwitch();

        ASSERT_EQ (currentSong, "Two");
        EXPECT_TRUE (modelBytes() == two) << "Two plays as its file holds it";
        EXPECT_TRUE (file ("Two") == two) << "Two.velka is not written";
        auto one = std::make_unique<Song>();
        ASSERT_EQ (decodeSong (file ("One"), *one).status, SongReadStatus::ok);
        EXPECT_EQ (one->sequence.steps[0][c.step].Note[0], c.note);
        EXPECT_EQ (one->sequence.steps[0][0].Note[0], 60);
        EXPECT_EQ (one->scale, userScaleBufferType);
        EXPECT_EQ (one->snapshotCount[0], c.snapshots);
        if (c.snapshots != 0)
            EXPECT_EQ (one->snapshots[0][0][9].Note[0], 64);

        EXPECT_NE (playing, 0) << "Two plays on";
        EXPECT_EQ (mode, MainMode);
        EXPECT_EQ (editState, Idle);
        EXPECT_EQ (selectionAnchor, none);
        EXPECT_EQ (entryArmed, 0);
        EXPECT_EQ (pastePreview (PasteOp::IsArmed, 0, 0), 0);
        endCase();
    }
}
} // namespace
