#include "PadFixture.h"

#include "controller/input/LiveKeys.h"
#include "engine/OutputRouting.h"
#include "engine/ScriptEvents.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Key presses as the audio cycle and the message thread see them, with a
// Launchpad MK2 and an external keyboard, track 1 on "MIDI Out". The cycle
// judges each message with the snapshot published last; the message thread
// handles what arrived when the test lets it, with the cycle's mark, and
// publishes. What both send to the instrument is heard in order.
class LiveKeysTest : public PadFixture
{
protected:
    void SetUp() override
    {
        PadFixture::SetUp();
        controllerType = LaunchpadMk2;
        buildPadTables();
        routing[0] = destinationMidiOut;
        trackChannel[0] = 2;
        clearKeyPadNotes();
        recorder.instrumentOpen = true;
        recorder.registeredEvents = 0;
        output = &outputToken;
        controllerInput = &inputTokens[0];
        keyboardInput = &inputTokens[1];
        judge = {};
        pending.clear();
        heard.clear();
        takenFromRecorder = 0;
        publish();
    }

    // A step left held or previewing would sound into the next test.
    void TearDown() override
    {
        setMode (MainMode);
        stopStepPreview();
        releaseKeyPadNotes();
        clearPadState();
        editState = Idle;
        entryArmed = 0;
        controllerType = LaunchpadMk1;
        buildPadTables();
        PadFixture::TearDown();
    }

    // What the message thread left, stamped with the last message it
    // handled of each input place.
    void publish() { snapshot = currentLiveKeys(); }

    static Bytes padPress (std::uint8_t pad, bool down) { return { 0x90, outputMap[pad], static_cast<std::uint8_t> (down ? 127 : 0) }; }
    static Bytes keyPress (std::uint8_t note, bool down) { return { static_cast<std::uint8_t> (down ? 0x90 : 0x80), note, 64 }; }

    // The cycle hears a message; the message thread handles it now, or
    // later with `handleAll`.
    LiveMark arrive (LiveSource source, const Bytes& bytes, bool handleNow = true)
    {
        beginCycle();
        const void* input = source == LiveSource::controller ? controllerInput : keyboardInput;
        const auto verdict = judge.judge (placeOf (source), source, input, bytes.data(), bytes.size(), output, true);
        for (std::uint8_t k = 0; k < verdict.count; ++k)
            heard.push_back ({ verdict.messages[k].begin(), verdict.messages[k].end() });
        endCycle();
        pending.push_back ({ source, bytes, verdict.mark });
        if (handleNow)
            handleAll();
        return verdict.mark;
    }

    // The input of each role is read in a place of its own.
    static std::size_t placeOf (LiveSource source) { return source == LiveSource::controller ? 0 : 1; }

    // A cycle without messages.
    void beginCycle()
    {
        judge.beginCycle (&snapshot);
        judge.endNotesOfOldDecoding (output, [this] (const std::array<std::uint8_t, 3>& noteOff) { hear (noteOff); });
        judge.noteInput (placeOf (LiveSource::controller), LiveSource::controller, controllerInput);
        judge.noteInput (placeOf (LiveSource::keyboard), LiveSource::keyboard, keyboardInput);
    }

    void endCycle()
    {
        judge.endOrphans (output, [this] (const std::array<std::uint8_t, 3>& noteOff) { hear (noteOff); });
    }

    void hear (const std::array<std::uint8_t, 3>& bytes) { heard.push_back ({ bytes.begin(), bytes.end() }); }

    void handleAll() { handleFrom ({ LiveSource::controller, LiveSource::keyboard }); }

    // The message thread handles what arrived from the inputs of these
    // roles; each input's messages reach it in their own order, but the
    // inputs' reader threads do not wait for one another.
    void handleFrom (std::initializer_list<LiveSource> sources)
    {
        std::vector<Pending> left;
        for (const auto& p : pending)
        {
            if (std::find (sources.begin(), sources.end(), p.source) == sources.end())
            {
                left.push_back (p);
                continue;
            }
            const MidiInputMessage m { p.bytes.data(), static_cast<int> (p.bytes.size()), p.mark.sounded };
            handleMidiInput (&m, 1, p.source == LiveSource::controller ? MidiInputSource::Controller : MidiInputSource::Keyboard);
            heardFromMessageThread();
            noteLiveInputHandled (p.mark);
        }
        pending = left;
        publish();
    }

    // Note-ons and note-offs of the instrument output, "on 62/ch2" or
    // "off 62/ch2".
    std::vector<std::string> notesHeard() const
    {
        std::vector<std::string> out;
        for (const auto& b : heard)
            if (b.size() == 3 && ((b[0] & 0xF0) == 0x90 || (b[0] & 0xF0) == 0x80))
                out.push_back (std::string ((b[0] & 0xF0) == 0x90 && b[2] != 0 ? "on " : "off ") + std::to_string (b[1])
                               + "/ch" + std::to_string ((b[0] & 0x0F) + 1));
        return out;
    }

    static std::string note (const char* kind, int n, int channel = 3)
    {
        return std::string (kind) + " " + std::to_string (n) + "/ch" + std::to_string (channel);
    }

    void heardFromMessageThread()
    {
        for (; takenFromRecorder < recorder.sent.size(); ++takenFromRecorder)
            if (recorder.sent[takenFromRecorder].port == RecordingHost::Port::Instrument)
                heard.push_back (recorder.sent[takenFromRecorder].bytes);
    }

    struct Pending
    {
        LiveSource source;
        Bytes bytes;
        LiveMark mark;
    };

    static constexpr std::uint8_t keyPad33 = 33;
    static constexpr std::uint8_t stepPad = 5;

    int outputToken = 0;
    const void* output = &outputToken;
    // The inputs of each role (null: none attached), compared only.
    int inputTokens[3] {};
    const void* controllerInput = &inputTokens[0];
    const void* keyboardInput = &inputTokens[1];
    LiveKeyJudge judge;
    LiveKeySnapshot snapshot;
    std::vector<Pending> pending;
    std::vector<Bytes> heard;
    std::size_t takenFromRecorder = 0;
};

// Which presses the cycle sounds, from the state the message thread left.
TEST_F (LiveKeysTest, TheCycleSoundsOnlyPlainKeyPressesThroughAJackOutput)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        bool padSounds, keySounds;
    };
    const std::vector<Case> cases {
        { "Main mode, idle", [] {}, true, true },
        { "a key already held", [this] { arrive (LiveSource::keyboard, keyPress (40, true)); }, true, true },
        { "a step held", [this] { arrive (LiveSource::controller, padPress (stepPad, true)); }, false, false },
        { "step-note entry armed", [] { entryArmed = 1; }, false, false },
        { "Scale mode", [] { setMode (ScaleMode); }, false, false },
        { "Command mode", [] { setMode (CommandMode); }, false, false },
        { "track on the test sound", [] { routing[0] = destinationTestSound; }, false, false },
        { "track on a plug-in", [] { routing[0] = destinationPlugin1; }, false, false },
        { "no JACK output for MIDI Out", [this] { output = nullptr; }, false, false },
        { "a script takes the keyboard", [this] { recorder.registeredEvents = E_MIDIIN_EXT; }, true, false },
        { "a script drives the controller", [] { controllerType = ScriptControlled; }, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TearDown();
        SetUp();
        c.arrange();
        publish();
        EXPECT_EQ (arrive (LiveSource::controller, padPress (keyPad33, true)).sounded, c.padSounds);
        EXPECT_EQ (arrive (LiveSource::keyboard, keyPress (60, true)).sounded, c.keySounds);
    }
}

// A pad whose message is not a key press, and presses the snapshot has not
// caught up with, take the message thread's way.
TEST_F (LiveKeysTest, PressesTheSnapshotCannotJudgeAreLeftUnmarked)
{
    EXPECT_FALSE (arrive (LiveSource::controller, padPress (47, true)).sounded) << "pad 47 auditions";
    EXPECT_FALSE (arrive (LiveSource::controller, padPress (39, true)).sounded) << "pad 39 shifts the octave";
    EXPECT_FALSE (arrive (LiveSource::controller, { 0xB0, 104, 127 }).sounded) << "a track pad";
    arrive (LiveSource::controller, padPress (47, false));
    arrive (LiveSource::controller, padPress (39, false));
    arrive (LiveSource::controller, { 0xB0, 104, 0 });

    // A step pad pressed just before, not handled yet: the key press that
    // follows would enter a note, and is not sounded.
    EXPECT_FALSE (arrive (LiveSource::controller, padPress (stepPad, true), false).sounded);
    EXPECT_FALSE (arrive (LiveSource::keyboard, keyPress (60, true), false).sounded);
    handleAll();
    EXPECT_EQ (editState, StepsHeld);
    EXPECT_FALSE (arrive (LiveSource::keyboard, keyPress (62, true)).sounded);

    // Before anything was published the cycle judges nothing.
    LiveKeyJudge fresh;
    fresh.beginCycle (nullptr);
    const Bytes on = keyPress (60, true);
    EXPECT_FALSE (fresh.judge (placeOf (LiveSource::keyboard), LiveSource::keyboard, keyboardInput, on.data(), on.size(), output, true)
                      .mark.sounded);
}

// Presses in one cycle, before the message thread handled the first: the
// next is judged after presses and releases the cycle sounded, which change
// nothing it judges by, but not after one it left unmarked, nor while a
// chord is being recorded into a step.
TEST_F (LiveKeysTest, PressesAfterOthersNotYetHandled)
{
    EXPECT_TRUE (arrive (LiveSource::keyboard, keyPress (60, true), false).sounded);
    EXPECT_TRUE (arrive (LiveSource::keyboard, keyPress (64, true), false).sounded);
    EXPECT_TRUE (arrive (LiveSource::controller, padPress (keyPad33, true), false).sounded);
    EXPECT_TRUE (arrive (LiveSource::keyboard, keyPress (60, false), false).sounded);
    EXPECT_FALSE (arrive (LiveSource::keyboard, { 0xB0, 1, 64 }, false).sounded) << "a controller change";
    EXPECT_FALSE (arrive (LiveSource::keyboard, keyPress (67, true), false).sounded) << "after an unmarked message";
    handleAll();
    recordingStep = 3;
    publish();
    EXPECT_TRUE (arrive (LiveSource::keyboard, keyPress (69, true), false).sounded) << "right after the handled one";
    EXPECT_FALSE (arrive (LiveSource::keyboard, keyPress (71, true), false).sounded) << "a release may hold the step";
    recordingStep = none;
}

// The inputs' messages reach the message thread each on its own thread: the
// keyboard's may be handled before a controller message the cycle counted
// earlier. A press is judged only by a snapshot that has seen every message
// counted before it and left unmarked, whichever input it came in on.
TEST_F (LiveKeysTest, APressWaitsForEarlierMessagesOfTheOtherInput)
{
    EXPECT_FALSE (arrive (LiveSource::controller, padPress (stepPad, true), false).sounded);
    EXPECT_FALSE (arrive (LiveSource::keyboard, { 0xB0, 1, 64 }, false).sounded);
    handleFrom ({ LiveSource::keyboard });
    EXPECT_FALSE (arrive (LiveSource::keyboard, keyPress (60, true), false).sounded) << "the step press is not handled yet";
    handleAll();
    EXPECT_EQ (editState, StepsHeld);
    const auto& held = steps[0][stepPad].Note;
    EXPECT_NE (std::find (std::begin (held), std::end (held), 60), std::end (held)) << "the key enters a note into the held step";
    arrive (LiveSource::keyboard, keyPress (60, false));
    arrive (LiveSource::controller, padPress (stepPad, false));

    // Once every earlier message is handled, presses sound at once again.
    EXPECT_TRUE (arrive (LiveSource::keyboard, keyPress (62, true)).sounded);
    EXPECT_TRUE (arrive (LiveSource::controller, padPress (keyPad33, true), false).sounded);
    EXPECT_TRUE (arrive (LiveSource::keyboard, keyPress (62, false), false).sounded);
    handleFrom ({ LiveSource::keyboard });
    EXPECT_TRUE (arrive (LiveSource::keyboard, keyPress (64, true)).sounded) << "after sounded presses only";
}

// Each press sounds once and each note ends once, on the note, channel and
// output it started on, whichever way the press went and whatever changed
// between press and release.
TEST_F (LiveKeysTest, EveryPressSoundsOnceAndItsReleaseEndsItsOwnNote)
{
    const std::uint8_t padNote = keyNote[0][keyOfPad (keyPad33)];

    arrive (LiveSource::controller, padPress (keyPad33, true));
    arrive (LiveSource::keyboard, keyPress (60, true));
    EXPECT_EQ (editState, KeysHeld) << "the message thread keeps the state of sounded presses";
    EXPECT_TRUE (anyKeyNoteSounding());
    // The mode changes and back, the channel changes: the releases still
    // end the notes the presses started, once.
    setMode (CommandMode);
    setMode (MainMode);
    trackChannel[0] = 5;
    publish();
    arrive (LiveSource::controller, padPress (keyPad33, false));
    arrive (LiveSource::keyboard, keyPress (60, false));

    // The same, the press going the message thread's way (a message the
    // cycle left to it came just before, not handled yet).
    arrive (LiveSource::keyboard, { 0xB0, 1, 64 }, false);
    EXPECT_FALSE (arrive (LiveSource::keyboard, keyPress (62, true), false).sounded);
    handleAll();
    EXPECT_FALSE (arrive (LiveSource::keyboard, keyPress (62, false)).sounded);

    // A second press of a key before its release: the old note ends first.
    arrive (LiveSource::keyboard, keyPress (65, true));
    arrive (LiveSource::keyboard, keyPress (65, true));
    arrive (LiveSource::keyboard, keyPress (65, false));

    EXPECT_EQ (notesHeard(), (std::vector<std::string> { note ("on", padNote), note ("on", 60), note ("off", padNote),
                                                         note ("off", 60), note ("on", 62, 6), note ("off", 62, 6),
                                                         note ("on", 65, 6), note ("off", 65, 6), note ("on", 65, 6),
                                                         note ("off", 65, 6) }));
    EXPECT_FALSE (anyKeyNoteSounding());
}

// A release whose note went to an output that is no longer the one the
// cycle writes to sends nothing there and nothing from the message thread:
// that output was silenced when it was let go.
TEST_F (LiveKeysTest, AReleaseAfterTheOutputChangedSendsNothing)
{
    EXPECT_TRUE (arrive (LiveSource::keyboard, keyPress (60, true)).sounded);
    int otherToken = 0;
    output = &otherToken;
    EXPECT_TRUE (arrive (LiveSource::keyboard, keyPress (60, false)).sounded);
    EXPECT_EQ (notesHeard(), std::vector<std::string> { note ("on", 60) });
    EXPECT_FALSE (anyKeyNoteSounding());
}

// A note whose input goes away (closed, gone with its device) or gives its
// role to another input can no longer hear its release: the cycle ends it
// at once, and the release that comes later on another input ends nothing
// twice.
TEST_F (LiveKeysTest, ANoteWhoseInputWentAwayEndsAtOnce)
{
    EXPECT_TRUE (arrive (LiveSource::keyboard, keyPress (60, true)).sounded);
    EXPECT_TRUE (arrive (LiveSource::controller, padPress (keyPad33, true)).sounded);
    const std::uint8_t padNote = keyNote[0][keyOfPad (keyPad33)];
    keyboardInput = nullptr;
    beginCycle();
    endCycle();
    EXPECT_EQ (notesHeard(), (std::vector<std::string> { note ("on", 60), note ("on", padNote), note ("off", 60) }));

    controllerInput = &inputTokens[2];
    keyboardInput = &inputTokens[1];
    EXPECT_FALSE (arrive (LiveSource::keyboard, keyPress (60, false)).sounded) << "a new input for the keyboard";
    EXPECT_FALSE (arrive (LiveSource::controller, padPress (keyPad33, false)).sounded) << "the controller's role moved";
    EXPECT_EQ (notesHeard(), (std::vector<std::string> { note ("on", 60), note ("on", padNote), note ("off", 60),
                                                         note ("off", padNote) }));
    EXPECT_FALSE (anyKeyNoteSounding());
}

// A change of the controller's type or pad map ends, at once, every note a
// pad started through the old decoding: its release would now be read as
// another pad or as nothing. The keyboard's notes play on.
TEST_F (LiveKeysTest, AChangeOfDecodingEndsThePadNotesAtOnce)
{
    struct Case
    {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Case> cases {
        { "the type", [] {
             controllerType = LaunchpadProXMini;
             buildPadTables();
         } },
        { "the pad map", [] { std::swap (inputMap[outputMap[keyPad33]], inputMap[outputMap[keyPad33 + 1]]); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TearDown();
        SetUp();
        const std::uint8_t padNote = keyNote[0][keyOfPad (keyPad33)];
        const Bytes release = padPress (keyPad33, false);
        EXPECT_TRUE (arrive (LiveSource::controller, padPress (keyPad33, true)).sounded);
        EXPECT_TRUE (arrive (LiveSource::keyboard, keyPress (60, true)).sounded);
        c.change();
        publish();
        beginCycle();
        endCycle();
        EXPECT_EQ (notesHeard(), (std::vector<std::string> { note ("on", padNote), note ("on", 60), note ("off", padNote) }));

        arrive (LiveSource::controller, release);
        arrive (LiveSource::keyboard, keyPress (60, false));
        EXPECT_EQ (notesHeard(), (std::vector<std::string> { note ("on", padNote), note ("on", 60), note ("off", padNote),
                                                             note ("off", 60) }));
    }
}

// The board hands the reader the latest snapshot and never writes the one
// it holds.
TEST (LiveKeyBoardTest, TheReaderKeepsItsSnapshotWhileTheWriterPublishes)
{
    LiveKeyBoard board;
    EXPECT_EQ (board.read(), nullptr);
    LiveKeySnapshot s;
    s.handled[0] = 1;
    board.publish (s);
    const auto* held = board.read();
    ASSERT_NE (held, nullptr);
    EXPECT_EQ (held->handled[0], 1u);
    for (std::uint64_t n = 2; n < 10; ++n)
    {
        s.handled[0] = n;
        board.publish (s);
        EXPECT_EQ (held->handled[0], 1u) << "written while read, at " << n;
    }
    EXPECT_EQ (board.read()->handled[0], 9u);
}
} // namespace
