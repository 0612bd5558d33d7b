/*
 * Checks that note names, and the label and computer-key name of each pad, match the expected text
 * in main, Command, Scale, Snapshot and Property modes and under custom key rows. Each test writes
 * the core's globals (active track, block, mode, key roles, top-row mode, chosen property items)
 * directly, then compares padLabel and padKeyName pad by pad. The shared fixture supplies the
 * starting state.
 */
#include "KeyboardFixture.h"

#include "controller/entry/StepEntry.h"
#include "display/PadLabels.h"

#include <string>

namespace
{
using PadLabelsTest = KeyboardFixture;

// The octave is the note divided by 12, minus one. For example, 127 / 12 = 10 gives octave 9, and
// the remainder 7 gives G, hence "G9".
TEST (NoteNameTest, NamesEveryOctaveFromCMinusOneToGNine)
{
    const std::pair<int, const char*> cases[] {
        { 0, "C-1" }, { 11, "B-1" }, { 12, "C0" }, { 60, "C4" }, { 61, "C#4" }, { 70, "A#4" }, { 127, "G9" },
    };
    for (const auto& [note, name] : cases)
        EXPECT_EQ (noteName (static_cast<std::uint8_t> (note)), name) << note;
}

struct LabelCase
{
    int pad;
    const char* label;
    const char* key;
};

// Both texts are checked for every case, and each failure names the pad, so one call can show
// several wrong pads at once.
void expectTexts (std::initializer_list<LabelCase> cases)
{
    for (const auto& c : cases)
    {
        EXPECT_EQ (padLabel (static_cast<std::uint8_t> (c.pad)), c.label) << "label of pad " << c.pad;
        EXPECT_EQ (padKeyName (static_cast<std::uint8_t> (c.pad)), c.key) << "key of pad " << c.pad;
    }
}

TEST_F (PadLabelsTest, MainModeNamesStepsNotesAndEdgePads)
{
    actvTrk = 2;
    currentBlock[2] = 1;
    for (int k = 0; k < numKeys; ++k)
        keyNote[2][k] = static_cast<std::uint8_t> (60 + k);
    // Keys play 60 upwards, so pad 32 (key 21) shows 81 = A5, while key 22 on pad 33 has no note
    // and shows "--". With block 1 selected, the step pads name steps 33 to 64.
    keyNote[2][22] = 255;

    expectTexts ({
        { 0, "St33", "" }, { 31, "St64", "" },
        { 56, "C4", "Z" }, { 62, "F#4", "M" }, { 32, "A5", "1" }, { 33, "--", "2" },
        { 39, "[M1]", "8" }, { 47, "[M2]", "I" }, { 55, "[M3]", "K" }, { 63, "[M4]", "," },
        { 64, "Tr1", "F1" }, { 67, "Tr4", "F4" }, { 68, "Bl1", "F5" }, { 71, "Bl4", "F8" },
        { 72, "Play", "RET" }, { 73, "Shift", "DEL" }, { 74, "Loop", "TAB" }, { 75, "Mode", "" },
        { 76, "[F1]", "9" }, { 79, "[F4]", "." },
    });

    // With keys32Role set to 1, the step pads carry the number-row key names and pad 40 gets a
    // note. topRowMode then decides whether pads 64 to 71 show Lg, nothing, or Tr.
    keys32Role = 1;
    topRowMode = 2;
    expectTexts ({ { 0, "St33", "1" }, { 31, "St64", "," }, { 40, "D5", "" }, { 64, "Lg1", "F1" }, { 71, "Lg8", "F8" } });
    topRowMode = 3;
    expectTexts ({ { 64, "", "F1" } });
    topRowMode = 1;
    expectTexts ({ { 65, "Tr2", "F2" } });
}

TEST_F (PadLabelsTest, CommandModeNamesStepsButNotTheCommandPads)
{
    mode = CommandMode;
    expectTexts ({ { 0, "St1", "" }, { 40, "", "" }, { 63, "", "" }, { 64, "Tr1", "F1" }, { 72, "Play", "RET" }, { 77, "[F2]", "O" } });
}

TEST_F (PadLabelsTest, ScaleModeShowsOnlyTheKeyNames)
{
    mode = ScaleMode;
    // Every pad must be unlabelled whichever role the 32 keys have.
    for (int role : { 0, 1 })
    {
        keys32Role = role;
        for (int pad = 0; pad < numPads; ++pad)
            EXPECT_EQ (padLabel (static_cast<std::uint8_t> (pad)), "") << pad;
    }
    expectTexts ({ { 8, "", "" }, { 40, "", "" }, { 64, "", "F1" }, { 72, "", "RET" }, { 76, "", "9" } });
}

TEST_F (PadLabelsTest, SnapshotModeNamesTheSlotAndKeepPads)
{
    mode = SnapshotMode;
    expectTexts ({
        { 0, "St1", "" }, { 32, "", "1" }, { 40, "[R1]", "Q" }, { 47, "[R8]", "I" }, { 48, "[K1]", "A" },
        { 55, "[K8]", "K" }, { 56, "", "Z" }, { 64, "", "F1" }, { 75, "Mode", "" }, { 79, "[F4]", "." },
    });
    keys32Role = 1;
    expectTexts ({ { 0, "St1", "1" }, { 40, "[R1]", "" } });
}

TEST_F (PadLabelsTest, PropertyModeFollowsTheChosenCategoryAndItem)
{
    mode = PropertyMode;
    expectTexts ({ { 0, "", "1" }, { 47, "General", "" }, { 55, "Track", "" }, { 63, "Step", "" }, { 46, "", "" },
                   { 64, "Tr1", "F1" } });

    // The category and item values are the pad numbers of the pads that choose them, as the
    // expected labels show.
    propertyCategory = 47;
    expectTexts ({ { 42, "Clear", "" }, { 45, "Offset", "" }, { 46, "BPM", "" }, { 50, "Resm", "" }, { 54, "Scale", "" },
                   { 62, "Root", "" }, { 40, "", "" }, { 48, "", "" }, { 56, "", "" } });
    generalItem = 46;
    expectTexts ({ { 40, "Up", "" }, { 48, "Down", "" }, { 56, "", "" } });
    // Items 42 (Clear) and 50 (Resm) offer only OK on pad 56, where BPM offered Up and Down.
    for (const int action : { 42, 50 })
    {
        generalItem = static_cast<std::uint8_t> (action);
        expectTexts ({ { 40, "", "" }, { 48, "", "" }, { 56, "OK", "" } });
    }

    propertyCategory = 55;
    expectTexts ({ { 44, "Swing", "" }, { 45, "Ch", "" }, { 46, "STime", "" }, { 53, "Vol", "" }, { 54, "Blks", "" },
                   { 61, "PChg", "" }, { 42, "", "" }, { 40, "", "" }, { 56, "", "" } });
    trackItem = 53;
    expectTexts ({ { 40, "Up", "" }, { 48, "Down", "" } });

    propertyCategory = 63;
    expectTexts ({ { 44, "Swing", "" }, { 45, "Note#", "" }, { 46, "Skip", "" }, { 53, "Velo", "" }, { 54, "Mute", "" },
                   { 60, "GTime", "" }, { 61, "Prob", "" }, { 62, "Ratch", "" }, { 40, "", "" }, { 0, "", "1" } });
    // Choosing Velo as the step item brings the St labels back to the step pads.
    stepItem = 53;
    expectTexts ({ { 0, "St1", "1" }, { 31, "St32", "," } });
}

TEST_F (PadLabelsTest, KeyNamesFollowTheRowSettings)
{
    // Pad 32 keeps "1" because the number row is not among the rows reassigned here.
    assign ({ "ASDFGHJK", "QWERTYUI", "[];/-+.," }, "ZXCV");
    const std::pair<int, const char*> cases[] { { 32, "1" }, { 40, "A" }, { 48, "Q" }, { 56, "[" }, { 63, "," }, { 76, "Z" }, { 79, "V" } };
    for (const auto& [pad, key] : cases)
        EXPECT_EQ (padKeyName (static_cast<std::uint8_t> (pad)), key) << pad;
}
} // namespace
