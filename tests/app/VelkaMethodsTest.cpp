/*
 * Runs expressions that call the `velka` script methods through the interpreter and compares the
 * JSON text of each result with the expected text. Each MethodCase first changes program state
 * with its arrange step, then evaluates its expression, compares the result and finally runs its
 * check. Each table of cases becomes its own parameterized suite, and each test is named after its
 * case. The expected values assume the defaults the fixture leaves in place, such as a BPM of 120,
 * scale 1 and root 0. Some checks put back state they changed, such as the sync source or the
 * playing flag. Three separate tests cover log, midiOut and static values kept between runs.
 */
#include "ScriptFixture.h"

#include "app/ComputerKeyboard.h"
#include "app/Version.h"
#include "controller/input/ScriptKeys.h"
#include "engine/ScriptEvents.h"
#include "engine/LinkFollower.h"
#include "engine/SyncSource.h"

#include <functional>

namespace
{
// One call through the interpreter: what is set up before, the expression,
// its result as JSON text, and what must hold afterwards.
struct MethodCase
{
    // Becomes the test name through the naming lambda, so it must be a valid test name and unique
    // within its table.
    const char* name;
    // Runs before the expression, for cases that need state other than the defaults.
    std::function<void()> arrange;
    const char* expression;
    // Compared after its white space is removed, so tables may space arrays freely while
    // evaluate's output has none.
    const char* result;
    // Runs after the comparison even when the comparison failed, because the test uses EXPECT
    // rather than ASSERT.
    std::function<void()> check;
};

// For cases whose expression runs against the default state.
void noArrange() {}

// Scripts see the program's version as one number, major * 10000 + minor * 100 + patch.
const std::string versionNumber = std::to_string (VelkaVersion::major * 10000 + VelkaVersion::minor * 100 + VelkaVersion::patch);
void noCheck() {}

// Clears every note slot to none, then writes the given notes in the given order without sorting
// them. This lets a case start from an arrangement that stepNotes itself would not store. The
// caller must pass no more notes than a step has slots.
void setNotes (int track, int step, std::initializer_list<int> notes)
{
    auto& rec = steps[track][step];
    std::fill (std::begin (rec.Note), std::end (rec.Note), none);
    int slot = 0;
    for (const int n : notes)
        rec.Note[slot++] = static_cast<std::uint8_t> (n);
}

// Copies every slot, empty ones included, so the expectations list six entries with 255 in each
// free slot.
std::vector<int> notesOf (int track, int step)
{
    return { std::begin (steps[track][step].Note), std::end (steps[track][step].Note) };
}

class VelkaMethodsTest : public ScriptFixture,
                         public ::testing::WithParamInterface<MethodCase>
{
protected:
    // The base setup runs first, then createHost, so each case gets a fresh host built on state
    // that has just been reset.
    void SetUp() override
    {
        ScriptFixture::SetUp();
        createHost();
    }
};

// The expression is streamed into the failure message, so a failing case shows what was evaluated
// as well as its name.
TEST_P (VelkaMethodsTest, ReturnsAndChanges)
{
    const auto& c = GetParam();
    c.arrange();
    EXPECT_EQ (evaluate (c.expression), withoutWhiteSpace (c.result)) << c.expression;
    c.check();
}

// A refused write returns the value that is still in place. For example, BPM 399 gives back 120,
// while 398 is stored, so 398 is the highest tempo accepted. Zero and NaN are refused the same
// way, but numeric text such as "140" is accepted. Scale 16 is refused until bit 16 of
// availableScales is set. Root stops at 11, and StepOffset stops at -199. Unknown names give
// undefined.
const MethodCase generalPropCases[] {
    { "BpmAtMaximumRefused", noArrange, "velka.generalProp(\"BPM\", 399)", "120", [] { EXPECT_EQ (bpm.load(), 120); } },
    { "BpmBelowMaximum", noArrange, "velka.generalProp(\"BPM\", 398)", "398", [] { EXPECT_EQ (bpm.load(), 398); } },
    { "BpmZeroRefused", noArrange, "velka.generalProp(\"BPM\", 0)", "120", noCheck },
    { "BpmRead", noArrange, "velka.generalProp(\"BPM\")", "120", noCheck },
    { "BpmNaNRefused", noArrange, "velka.generalProp(\"BPM\", 0/0)", "120", noCheck },
    { "BpmNumericText", noArrange, "velka.generalProp(\"BPM\", \"140\")", "140", noCheck },
    { "UnavailableScaleRefused", noArrange, "velka.generalProp(\"Scale\", 16)", "1", [] { EXPECT_EQ (scale.load(), 1); } },
    { "AvailableScale", noArrange, "velka.generalProp(\"Scale\", 2)", "2", [] { EXPECT_EQ (scale.load(), 2); } },
    { "UserScaleOnceAvailable", [] { availableScales |= 1 << 16; }, "velka.generalProp(\"Scale\", 16)", "16", noCheck },
    { "Root", noArrange, "velka.generalProp(\"Root\", 11)", "11", [] { EXPECT_EQ (root.load(), 11); } },
    { "RootTwelveRefused", noArrange, "velka.generalProp(\"Root\", 12)", "0", noCheck },
    { "StepOffsetLowest", noArrange, "velka.generalProp(\"StepOffset\", -199)", "-199", noCheck },
    { "StepOffsetBelowRefused", noArrange, "velka.generalProp(\"StepOffset\", -200)", "0", noCheck },
    { "UnknownName", noArrange, "velka.generalProp(\"Tempo\", 100)", "undefined", noCheck },
    { "SyncSourceMidiClock", noArrange, "velka.generalProp(\"SyncSource\", 1)", "1",
      [] { EXPECT_EQ (syncSource.load(), syncMidiClock); setSyncSource (syncInternal); } },
    { "SyncSourceUnknownRefused", noArrange, "velka.generalProp(\"SyncSource\", 9)", "0", noCheck },
    { "SyncSourceAbletonLink", noArrange, "velka.generalProp(\"SyncSource\", 3)", "3",
      [] { EXPECT_EQ (syncSource.load(), syncAbletonLink); setSyncSource (syncInternal); } },
    { "LinkQuantum", noArrange, "velka.generalProp(\"LinkQuantum\", 3)", "3",
      [] { EXPECT_EQ (linkQuantum.load(), 3); setLinkQuantum (defaultLinkQuantum); } },
    { "LinkQuantumZeroRefused", noArrange, "velka.generalProp(\"LinkQuantum\", 0)", "4", noCheck },
    { "SyncSourceJackTransport", noArrange, "velka.generalProp(\"SyncSource\", 2)", "2",
      [] { EXPECT_EQ (syncSource.load(), syncJackTransport); setSyncSource (syncInternal); } },
    { "JackTimebaseMasterOn", noArrange, "velka.generalProp(\"JackTimebaseMaster\", 1)", "1",
      [] { EXPECT_TRUE (jackTimebaseMaster.load()); jackTimebaseMaster = false; } },
    { "JackTimebaseMasterTwoRefused", noArrange, "velka.generalProp(\"JackTimebaseMaster\", 2)", "0",
      [] { EXPECT_FALSE (jackTimebaseMaster.load()); } },
};
// The lambda turns each case's name into the name of its generated test.
INSTANTIATE_TEST_SUITE_P (GeneralProp, VelkaMethodsTest, ::testing::ValuesIn (generalPropCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// Channel writes are refused while playing, and the check resets playing to 0 before it looks at
// the channel. Blocks 258 is refused rather than stored as its low byte, 2. SwingValue accepts -48
// but refuses 49. Track 4 and a call without arguments give undefined.
const MethodCase trackPropCases[] {
    { "ChannelWhilePlayingRefused", [] { playing = 1; }, "velka.trackProp(1, \"Channel\", 5)", "1",
      [] { playing = 0; EXPECT_EQ (trackChannel[1], 1); } },
    { "ChannelWhileStopped", noArrange, "velka.trackProp(1, \"Channel\", 5)", "5", [] { EXPECT_EQ (trackChannel[1], 5); } },
    { "Channel16Refused", noArrange, "velka.trackProp(1, \"Channel\", 16)", "1", noCheck },
    { "SwingValueNegative", noArrange, "velka.trackProp(0, \"SwingValue\", -48)", "-48", noCheck },
    { "SwingValueAboveTimeBaseRefused", noArrange, "velka.trackProp(0, \"SwingValue\", 49)", "0", noCheck },
    { "BlocksWrappingByteRefused", noArrange, "velka.trackProp(0, \"Blocks\", 258)", "1", noCheck },
    { "Blocks", noArrange, "velka.trackProp(3, \"Blocks\", 4)", "4", [] { EXPECT_EQ (trackProps[3].Blocks, 4); } },
    { "VolumeRead", noArrange, "velka.trackProp(0, \"Volume\")", "100", noCheck },
    { "TrackFourRefused", noArrange, "velka.trackProp(4, \"StepTime\", 1)", "undefined", noCheck },
    { "MissingTrack", noArrange, "velka.trackProp()", "undefined", noCheck },
};
INSTANTIATE_TEST_SUITE_P (TrackProp, VelkaMethodsTest, ::testing::ValuesIn (trackPropCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// Setting StepStatus 2 on a step without notes gives back 0. Muting a step keeps its note. Skip is
// refused for step 40 under the default Blocks, but it is stored for step 3. Velocity level 1
// stores 63. StepTimeMag 279 is refused instead of wrapping to 23, so the default 11 comes back.
// Steps run from 0 to 127. Probability accepts 25, but 30 and 0 are refused, leaving the default
// 100. Ratchet accepts 1 to 4.
const MethodCase stepPropCases[] {
    { "OnForAnEmptyStepGivesOff", noArrange, "velka.stepProp(0, 3, \"StepStatus\", 2)", "0", noCheck },
    { "MuteOnAStepWithNotes", [] { setNotes (0, 3, { 60 }); }, "velka.stepProp(0, 3, \"StepStatus\", 1)", "1",
      [] { EXPECT_EQ (steps[0][3].MuteTie, muteTieMute); EXPECT_EQ (steps[0][3].Note[0], 60); } },
    { "SkipInsideTheBlocks", noArrange, "velka.stepProp(0, 3, \"StepStatus\", 4)", "4", noCheck },
    { "SkipOutsideTheBlocksRefused", noArrange, "velka.stepProp(0, 40, \"StepStatus\", 4)", "0", noCheck },
    { "TieBackToOn", [] { setNotes (0, 3, { 60 }); steps[0][3].MuteTie = muteTieTie; },
      "velka.stepProp(0, 3, \"StepStatus\", 2)", "2", noCheck },
    { "VelocityLevel", noArrange, "velka.stepProp(1, 0, \"Velocity\", 1)", "1", [] { EXPECT_EQ (steps[1][0].Velocity, 63); } },
    { "MagnificationCode", noArrange, "velka.stepProp(0, 0, \"StepTimeMag\", 23)", "23", noCheck },
    { "MagnificationWrappingByteRefused", noArrange, "velka.stepProp(0, 0, \"StepTimeMag\", 279)", "11", noCheck },
    { "GateTimeRead", [] { steps[0][127].GateTime = 1; }, "velka.stepProp(0, 127, \"GateTime\")", "1", noCheck },
    { "Step128Refused", noArrange, "velka.stepProp(0, 128, \"GateTime\")", "undefined", noCheck },
    { "NegativeStepRefused", noArrange, "velka.stepProp(0, -1, \"GateTime\", 1)", "undefined", noCheck },
    { "ProbabilityRead", noArrange, "velka.stepProp(2, 9, \"Probability\")", "100", noCheck },
    { "ProbabilityWrite", noArrange, "velka.stepProp(2, 9, \"Probability\", 25)", "25",
      [] { EXPECT_EQ (steps[2][9].Probability, 25); } },
    { "ProbabilityBetweenLevelsRefused", noArrange, "velka.stepProp(2, 9, \"Probability\", 30)", "100", noCheck },
    { "ProbabilityZeroRefused", noArrange, "velka.stepProp(2, 9, \"Probability\", 0)", "100", noCheck },
    { "RatchetWrite", noArrange, "velka.stepProp(0, 127, \"Ratchet\", 4)", "4", [] { EXPECT_EQ (steps[0][127].Ratchet, 4); } },
    { "RatchetFiveRefused", [] { steps[0][5].Ratchet = 3; }, "velka.stepProp(0, 5, \"Ratchet\", 5)", "3", noCheck },
    { "RatchetZeroRefused", noArrange, "velka.stepProp(0, 5, \"Ratchet\", 0)", "1", noCheck },
    { "RatchetOfStep128Refused", noArrange, "velka.stepProp(0, 128, \"Ratchet\", 2)", "undefined", noCheck },
};
INSTANTIATE_TEST_SUITE_P (StepProp, VelkaMethodsTest, ::testing::ValuesIn (stepPropCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// stepNotes keeps the first six notes given, then sorts and stores them. From 70, 65, 60, 62, 64,
// 67, 69, 71 it keeps 70 to 67 and returns them ascending, dropping 69 and 71. A duplicate is
// stored once, values outside 0 to 127 are dropped, and a negative third argument clears the step.
// replaceStepNote returns 1 or 0. An old note of -1 adds the new note into a free slot, and a
// missing new note removes the old one. The notes stay sorted, so replacing 64 by 50 gives 50, 60.
// A new note that is already present is refused.
const MethodCase noteCases[] {
    { "EightNotesKeepTheFirstSixSorted", noArrange, "velka.stepNotes(0, 0, [70, 65, 60, 62, 64, 67, 69, 71])",
      "[60, 62, 64, 65, 67, 70]", noCheck },
    { "DuplicatesStoredOnce", noArrange, "velka.stepNotes(0, 0, 64, 60, 64)", "[60, 64]",
      [] { EXPECT_EQ (notesOf (0, 0), (std::vector<int> { 60, 64, 255, 255, 255, 255 })); } },
    { "NegativeThirdClears", [] { setNotes (0, 0, { 60, 62 }); }, "velka.stepNotes(0, 0, -1)", "[]", noCheck },
    { "OutOfRangeValuesDropped", noArrange, "velka.stepNotes(0, 0, 200, 60, -5)", "[60]", noCheck },
    { "ReadKeepsNotes", [] { setNotes (2, 5, { 48, 50 }); }, "velka.stepNotes(2, 5)", "[48, 50]", noCheck },
    { "NegativeStepRefused", noArrange, "velka.stepNotes(0, -1, 60)", "undefined", noCheck },
    { "ReplaceAddsIntoAFreeSlot", [] { setNotes (0, 0, { 60 }); }, "velka.replaceStepNote(0, 0, -1, 72)", "1",
      [] { EXPECT_EQ (notesOf (0, 0), (std::vector<int> { 60, 72, 255, 255, 255, 255 })); } },
    { "ReplaceIntoAFullStepRefused", [] { setNotes (0, 0, { 60, 61, 62, 63, 64, 65 }); }, "velka.replaceStepNote(0, 0, -1, 72)", "0",
      [] { EXPECT_EQ (notesOf (0, 0), (std::vector<int> { 60, 61, 62, 63, 64, 65 })); } },
    { "ReplaceKeepsOrder", [] { setNotes (0, 0, { 60, 64 }); }, "velka.replaceStepNote(0, 0, 64, 50)", "1",
      [] { EXPECT_EQ (notesOf (0, 0), (std::vector<int> { 50, 60, 255, 255, 255, 255 })); } },
    { "ReplaceWithAPresentNoteRefused", [] { setNotes (0, 0, { 60, 64 }); }, "velka.replaceStepNote(0, 0, 60, 64)", "0", noCheck },
    { "RemoveNote", [] { setNotes (0, 0, { 60, 64 }); }, "velka.replaceStepNote(0, 0, 60)", "1",
      [] { EXPECT_EQ (notesOf (0, 0), (std::vector<int> { 64, 255, 255, 255, 255, 255 })); } },
    { "ReplaceOnABadTrack", noArrange, "velka.replaceStepNote(9, 0, -1, 60)", "0", noCheck },
};
INSTANTIATE_TEST_SUITE_P (Notes, VelkaMethodsTest, ::testing::ValuesIn (noteCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// toHex reads its argument as a 32-bit two's complement value, so -1 gives 0xffffffff. The text "
// -2abc" is read as its leading number, -2. isScaleNote follows the root: with root 0, 60 is in
// the scale and 61 is not, and with root 1, 61 is. RootNames joins RootName[1], "C#", with the
// table length 12. TwoDigitFields adds 2 + 2 + 3 characters to get 7.
const MethodCase infoCases[] {
    { "HexOfMinusOne", noArrange, "velka.getInfo(\"toHex\", -1)", "\"0xffffffff\"", noCheck },
    { "HexOf255", noArrange, "velka.getInfo(\"toHex\", 255)", "\"0xff\"", noCheck },
    { "HexOfZero", noArrange, "velka.getInfo(\"toHex\", 0)", "\"0x0\"", noCheck },
    { "HexOfText", noArrange, "velka.getInfo(\"toHex\", \" -2abc\")", "\"0xfffffffe\"", noCheck },
    { "HexWithoutArgument", noArrange, "velka.getInfo(\"toHex\")", "\"\"", noCheck },
    { "ModifierName", noArrange, "velka.getInfo(\"PCKeyName\", 1048582)", "\"alt\"", noCheck },
    { "KeyName", noArrange, "velka.getInfo(\"PCKeyName\", 65)", "\"A\"", noCheck },
    { "KeyNameWithoutArgument", noArrange, "velka.getInfo(\"PCKeyName\")", "undefined", noCheck },
    { "ScaleNote", noArrange, "[velka.getInfo(\"isScaleNote\", 60), velka.getInfo(\"isScaleNote\", 61)]", "[1, 0]", noCheck },
    { "ScaleNoteOverRoot", [] { root = 1; }, "velka.getInfo(\"isScaleNote\", 61)", "1", noCheck },
    { "ScaleNoteOutOfRange", noArrange, "velka.getInfo(\"isScaleNote\", 128)", "undefined", noCheck },
    { "Version", noArrange, "velka.getInfo(\"Version\")", versionNumber.c_str(), noCheck },
    { "RootNames", noArrange, "velka.getInfo(\"RootName\")[1] + velka.getInfo(\"RootName\").length", "\"C#12\"", noCheck },
    { "ScaleNames", noArrange, "velka.getInfo(\"ScaleName\").length", "26", noCheck },
    { "MagnificationCodes", noArrange, "velka.getInfo(\"StepTimeMagVal\")[14]", "81", noCheck },
    { "TwoDigitFields", noArrange, "(velka.getInfo(\"MM\") + velka.getInfo(\"ss\") + velka.getInfo(\"fff\")).length", "7", noCheck },
    { "UnknownQuery", noArrange, "velka.getInfo(\"nothing\")", "undefined", noCheck },
};
INSTANTIATE_TEST_SUITE_P (GetInfo, VelkaMethodsTest, ::testing::ValuesIn (infoCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// staticInts accepts indices below 128 and staticIntArray indices below 1024. Array elements are
// turned into integers: "2" becomes 2, true becomes 1 and 2.9 becomes 2. A timer with id 0 or
// without an interval is refused, and an interval of 0 returns 0. For key-up messages, the held
// keys come first, then one code per modifier bit: heldModifiers 5 gives 1048577 and 1048580,
// 1048576 plus bits 1 and 4. The check clears the held keys. log called without velka as its
// object returns an empty string instead of failing.
const MethodCase hostStateCases[] {
    { "StaticIntSet", noArrange, "velka.staticInts(5, 42)", "42", noCheck },
    { "StaticIntIndexRefused", noArrange, "velka.staticInts(128, 1)", "undefined", noCheck },
    { "StaticIntWithoutIndex", noArrange, "velka.staticInts()", "undefined", noCheck },
    { "StaticArrayFilled", noArrange, "velka.staticIntArray(3, [1, \"2\", true, 2.9])", "[1, 2, 1, 2]", noCheck },
    { "StaticArrayIndexRefused", noArrange, "velka.staticIntArray(1024, [1])", "undefined", noCheck },
    { "StaticArrayNegativeIndexRefused", noArrange, "velka.staticIntArray(-1)", "undefined", noCheck },
    { "TimerZeroRefused", noArrange, "velka.setTimer(0, 100)", "undefined", noCheck },
    { "TimerNegativeIntervalRefused", noArrange, "velka.setTimer(1)", "undefined", noCheck },
    { "TimerStopped", noArrange, "velka.setTimer(2, 0)", "0", noCheck },
    { "ControllerBytes", [] { controllerInputBytes = { 0x90, 1, 2 }; }, "velka.getMsgArray(E_MIDIIN_CTRL)", "[144, 1, 2]", noCheck },
    { "HeldKeys", [] { heldKeys = { 65, 66 }; heldModifiers = 5; }, "velka.getMsgArray(E_PCKEY_UP)", "[65, 66, 1048577, 1048580]",
      [] { heldKeys.clear(); heldModifiers = 0; } },
    { "OtherMessageKind", noArrange, "velka.getMsgArray(512)", "undefined", noCheck },
    { "LogThroughAnotherObject", noArrange, "(function () { var f = velka.log; return f(\"x\"); })()", "\"\"", noCheck },
};
INSTANTIATE_TEST_SUITE_P (HostState, VelkaMethodsTest, ::testing::ValuesIn (hostStateCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// playback(1) toggles: it starts when stopped and returns 0 when it was already playing.
// playPos(5, -1, 32) cues only track 0 at step 5, and it refuses a step marked Skip. trkBlk
// returns track times 10 plus block, so (2) gives 20 and (1, 1) gives 11. A block beyond the
// track's Blocks and negative arguments leave both unchanged, giving 0. playKeyboard key 0 drives
// pad 56. A note-on sent to Ctrl is refused, and Play gives 0 while the instrument output is
// closed.
const MethodCase playCases[] {
    { "PlaybackStarts", noArrange, "velka.playback(1)", "1", [] { EXPECT_EQ (playing.load(), 1); } },
    { "PlaybackWhilePlayingStops", [] { togglePlay(); }, "velka.playback(1)", "0", [] { EXPECT_EQ (playing.load(), 0); } },
    { "PlaybackRead", noArrange, "velka.playback()", "0", noCheck },
    { "PlayPosCues", noArrange, "velka.playPos(5, -1, 32)", "[0, 0, 0, 0]",
      [] { EXPECT_EQ (nextStep[0].load(), 5); EXPECT_EQ (cueSet[0].load(), 1); EXPECT_EQ (cueSet[1].load(), 0); EXPECT_EQ (cueSet[2].load(), 0); } },
    { "PlayPosSkipRefused", [] { steps[0][5].Skip = 1; }, "velka.playPos(5)", "[0, 0, 0, 0]", [] { EXPECT_EQ (cueSet[0].load(), 0); } },
    { "TrackChange", noArrange, "velka.trkBlk(2)", "20", [] { EXPECT_EQ (actvTrk.load(), 2); } },
    { "BlockBeyondTheBlocksRefused", noArrange, "velka.trkBlk(0, 1)", "0", noCheck },
    { "TrackAndBlock", [] { trackProps[1].Blocks = 2; }, "velka.trkBlk(1, 1)", "11", [] { EXPECT_EQ (currentBlock[1].load(), 1); } },
    { "TrackChangeLeavesPropertyMode", [] { setMode (PropertyMode); }, "velka.trkBlk(3)", "30", [] { EXPECT_EQ (mode, MainMode); } },
    { "NegativeArgumentsChangeNothing", noArrange, "velka.trkBlk(-1, -1)", "0", noCheck },
    { "KeyPress", noArrange, "velka.playKeyboard(0, 255, 1)", "1", [] { EXPECT_EQ (padDown[56], 1); } },
    { "KeyRelease", [] { padEvent (63, none, Press); padEvent (63, none, Release); padEvent (56, none, Press); },
      "velka.playKeyboard(0)", "0", [] { EXPECT_EQ (padDown[56], 0); } },
    { "NeitherKeyNorNote", noArrange, "velka.playKeyboard(28, 128, 1)", "undefined", noCheck },
    { "ControllerOutRefusedForOtherTypes", noArrange, "velka.midiOut(\"Ctrl\", 144, 60, 100)", "0", noCheck },
    { "InstrumentOutClosed", noArrange, "velka.midiOut(\"Play\", 144, 60, 100)", "0", noCheck },
    { "UnknownTarget", noArrange, "velka.midiOut(\"Out\", 144, 60, 100)", "0", noCheck },
    { "NothingGathered", noArrange, "velka.midiOut(\"Play\")", "0", noCheck },
};
INSTANTIATE_TEST_SUITE_P (Play, VelkaMethodsTest, ::testing::ValuesIn (playCases),
                          [] (const auto& info) { return std::string (info.param.name); });

using VelkaMethodTest = ScriptFixture;

// With one argument, log returns its text followed by "\r\n". With several, it returns them joined
// with no line end, and a call without arguments writes nothing. The results are stored as 1 or 0
// in static ints so the test can read them after the run. After a run of only velka.log(), logText
// is empty, so the lines of the earlier run are gone.
TEST_F (VelkaMethodTest, LogWithOneArgumentEndsTheLineWithSeveralItDoesNot)
{
    createHost();
    setScript ("velka.log(); var one = velka.log(\"a\"); var two = velka.log(\"a\", \"b\", 3);"
               "velka.staticInts(0, one == \"a\\r\\n\"); velka.staticInts(1, two == \"ab3\");");
    script->runScript();
    EXPECT_EQ (logText(), "a\nab3");
    EXPECT_EQ (script->staticIntTable[0], 1);
    EXPECT_EQ (script->staticIntTable[1], 1);

    setScript ("velka.log();");
    script->runScript();
    EXPECT_EQ (logText(), "");
}

// Only the low byte of each number is sent: 0x190 becomes 0x90 and 356 becomes 100. Numbers and
// arrays in one call are joined into one message, so three calls' worth of values gives two
// messages of 3 and 5 bytes.
TEST_F (VelkaMethodTest, MidiOutSendsTheLowBytesOfNumbersAndArraysAsOneMessage)
{
    createHost();
    testHost.instrumentOpen = true;
    EXPECT_EQ (evaluate ("velka.midiOut(\"Play\", 0x190, [60, 356])"), "3");
    EXPECT_EQ (evaluate ("velka.midiOut(\"Play\", [0xF0, 1, 2, 3], 0xF7)"), "5");
    ASSERT_EQ (testHost.instrumentBytes.size(), 2u);
    EXPECT_EQ (testHost.instrumentBytes[0], (std::vector<std::uint8_t> { 0x90, 60, 100 }));
    EXPECT_EQ (testHost.instrumentBytes[1], (std::vector<std::uint8_t> { 0xF0, 1, 2, 3, 0xF7 }));
}

// The values written during runScript are read back by later evaluations. staticIntArray(9, 5),
// whose second argument is not an array, returns the stored [1, 2] unchanged.
TEST_F (VelkaMethodTest, StaticValuesOutliveTheRun)
{
    createHost();
    setScript ("velka.staticInts(7, 70); velka.staticIntArray(9, [1, 2]); velka.staticInt = 3;");
    script->runScript();
    EXPECT_EQ (evaluate ("[velka.staticInts(7), velka.staticIntArray(9), velka.staticInt]"), "[70,[1,2],3]");
    EXPECT_EQ (evaluate ("velka.staticIntArray(9, 5)"), "[1,2]");
}
} // namespace
