#include "PluginHostFixture.h"
#include "TempFolder.h"

#include "audio/AudioOut.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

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

// The real program restoring a saved slot whose plug-in crashes ends with
// the crash and leaves its mark; the next start leaves that slot empty,
// says so, restores the other slots and clears the mark.
TEST_F (PluginTrialLv2Test, AStartAfterACrashWhileRestoringASlotLeavesThatSlotEmpty)
{
    TempFolder folder;
    const juce::File settings (folder.text());
    settings.getChildFile ("Velka.xml").replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                                         "  <VALUE name=\"Plug-in 2 File\" val=\"" + crashBundle + "\"/>\n"
                                                         "  <VALUE name=\"Plug-in 2 Format\" val=\"LV2\"/>\n"
                                                         "  <VALUE name=\"Plug-in 2 Index\" val=\"0\"/>\n"
                                                         "</PROPERTIES>\n");
    const auto* previousServer = std::getenv ("JACK_DEFAULT_SERVER");
    const std::string savedServer = previousServer != nullptr ? previousServer : "";
    setenv ("JACK_DEFAULT_SERVER", ("velka-none-" + std::to_string (getpid())).c_str(), 1);
    juce::ChildProcess velka;
    ASSERT_TRUE (velka.start (juce::StringArray { VELKA_APP_BINARY, "--settings-dir", settings.getFullPathName() }, 0));
    const bool ended = velka.waitForProcessToFinish (60000);
    if (! ended)
        velka.kill();
    ASSERT_TRUE (ended);
    const auto mark = settings.getChildFile ("Velka.restoring");
    ASSERT_TRUE (mark.existsAsFile());

    AudioOut out (nullptr, &OfflineRender::clock);
    out.shutdownAudio();
    for (int slot = 0; slot < AudioOut::numSlots; ++slot)
        out.getSlot (slot)->setDialogs (std::make_unique<ScriptedPluginDialogs> (log));
    AudioOut::SlotTexts texts;
    texts[0] = { sineBundle, "VST3", "0", "" };
    texts[1] = { crashBundle, "LV2", "0", "" };
    out.restorePlugins (texts, mark);
    EXPECT_EQ (log.warnings, juce::StringArray (alertTitle + "Plug-in slot 2 is left empty: its plug-in ended Velka "
                                                             "while loading at the last start.\n  " + crashBundle));
    EXPECT_TRUE (out.isPluginLoaded (0));
    EXPECT_FALSE (out.isPluginLoaded (1));
    EXPECT_EQ (out.getSlotTexts()[1], (std::array<juce::String, AudioOut::numSlotTexts> {}));
    EXPECT_FALSE (mark.exists());
    if (previousServer != nullptr)
        setenv ("JACK_DEFAULT_SERVER", savedServer.c_str(), 1);
    else
        unsetenv ("JACK_DEFAULT_SERVER");
}
} // namespace
#endif
