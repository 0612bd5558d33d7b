#include "PluginHostFixture.h"
#include "TempFolder.h"

#include "audio/AudioOut.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#if JUCE_PLUGINHOST_LV2
namespace
{
using namespace pluginfixture;

const juce::String sineBundle { VELKA_TEST_PLUGIN };
const juce::String crashBundle { VELKA_CRASH_PLUGIN };
const juce::String hangBundle { VELKA_HANG_PLUGIN };
const juce::String alertTitle { "Plug-in Loading...|" };

// Plug-ins that crash or hang in their instantiation (the fixture LV2
// bundles), in the tried child and in the program itself. Velka, started
// as the child, puts no window up; the program of the restore test does.
class PluginTrialLv2Test : public PluginHostTest
{
protected:
    void SetUp() override
    {
        PluginHostTest::SetUp();
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display";
    }
};

struct Faulty
{
    const char* name;
    const juce::String& bundle;
    const char* alert;
};

class FaultyLv2PluginTest : public PluginTrialLv2Test, public ::testing::WithParamInterface<Faulty>
{
};

// The slot keeps the instrument it had and goes on playing it; the alert
// names the refused bundle.
TEST_P (FaultyLv2PluginTest, IsRefusedWithAnAlertAndTheSlotPlaysOnAsItWas)
{
    auto slot = makeSlot();
    slot->scanChosenFile (sineBundle);
    ASSERT_TRUE (slot->isLoaded());
    ASSERT_TRUE (log.warnings.isEmpty());

    slot->scanChosenFile (GetParam().bundle);
    EXPECT_EQ (log.warnings, juce::StringArray (alertTitle + GetParam().alert + GetParam().bundle));
    expectTexts (*slot, sineBundle, "VST3", "0", "VelkaTestSine");
    auto render = renderOf (*slot);
    play (*slot, 69);
    render.renderSeconds (0.1);
    EXPECT_GT (audiomeasure::peak (render.left), 0.1f);
}

INSTANTIATE_TEST_SUITE_P (
    CrashOrHang, FaultyLv2PluginTest,
    ::testing::Values (Faulty { "Crash", crashBundle, "The plug-in crashed while loading, so it is not loaded:\n  " },
                       Faulty { "Hang", hangBundle, "The plug-in did not finish loading within 10 seconds, so it is not loaded:\n  " }),
    [] (const auto& info) { return std::string (info.param.name); });

// Restoring at start-up tries each saved plug-in in a child first: one that
// crashes there is not loaded, the user is told and the slot keeps its
// texts for the next start; the other slots are restored. A slot named by
// the mark of a start that ended while restoring it is not even tried.
TEST_F (PluginTrialLv2Test, RestoringLeavesOutPluginsThatCrashedAndKeepsTheirTexts)
{
    TempFolder folder;
    const auto mark = juce::File (folder.text()).getChildFile ("Velka.restoring");
    const std::array<juce::String, AudioOut::numSlotTexts> crashing { crashBundle, "LV2", "0", "c3RhdGU=" };
    const std::array<juce::String, AudioOut::numSlotTexts> marked { sineBundle, "VST3", "0", "" };

    for (const bool markLeft : { false, true })
    {
        log.warnings.clear();
        AudioOut out (nullptr, &OfflineRender::clock);
        out.shutdownAudio();
        for (int slot = 0; slot < AudioOut::numSlots; ++slot)
            out.getSlot (slot)->setDialogs (std::make_unique<ScriptedPluginDialogs> (log));
        AudioOut::SlotTexts texts;
        texts[0] = { sineBundle, "VST3", "0", "" };
        texts[1] = crashing;
        texts[2] = marked;
        if (markLeft)
            mark.replaceWithText ("2");
        out.restorePlugins (texts, mark);

        EXPECT_TRUE (out.isPluginLoaded (0));
        EXPECT_FALSE (out.isPluginLoaded (1));
        EXPECT_EQ (out.isPluginLoaded (2), ! markLeft);
        EXPECT_EQ (out.getSlotTexts()[1], crashing);
        EXPECT_EQ (out.getSlotTexts()[2][0], marked[0]);
        juce::StringArray expected { alertTitle + "Plug-in 2: " + crashBundle + " crashed while loading at this start; "
                                     "it is not loaded; the slot keeps it for the next start" };
        if (markLeft)
            expected.add (alertTitle + "Plug-in 3: " + sineBundle + " ended Velka while loading at the last start; "
                          "it is not loaded; the slot keeps it for the next start");
        EXPECT_EQ (log.warnings, expected);
        EXPECT_FALSE (mark.exists());
    }
}
} // namespace
#endif
