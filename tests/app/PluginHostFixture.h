#pragma once

#include "AudioMeasure.h"
#include "OfflineRender.h"
#include "ScriptedPluginDialogs.h"

#include "audio/PluginFormatSetting.h"
#include "audio/PluginHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace pluginfixture
{
constexpr double rate = 44100.0;
constexpr int block = 512;
constexpr std::uint8_t noteOn = 0x90;

const juce::String noPluginAlert { "Plug-in Loading...|No plug-ins are found in this file.\n\n(A plug-in must be 64-bit.)" };

// The lines written to the application's log (standard error in the
// program) while it exists.
struct CapturedLog final : juce::Logger
{
    CapturedLog() { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }

    juce::StringArray lines;
};
} // namespace pluginfixture

// A plug-in slot test: fresh slots prepared for offline rendering, with
// scripted answers to their questions.
class PluginHostTest : public ::testing::Test
{
protected:
    void SetUp() override { savedVst2 = acceptVst2Plugins; }
    void TearDown() override { acceptVst2Plugins = savedVst2; }

    // A fresh slot, prepared for offline rendering, answering with `file`
    // and `type` when asked.
    std::unique_ptr<PluginHost> makeSlot (const juce::String& file = {}, int type = -1)
    {
        auto slot = std::make_unique<PluginHost> (&OfflineRender::clock);
        slot->prepareToPlay (pluginfixture::block, pluginfixture::rate);
        slot->setDialogs (std::make_unique<ScriptedPluginDialogs> (log, file, type));
        return slot;
    }

    static OfflineRender renderOf (PluginHost& slot)
    {
        return { slot, pluginfixture::rate, pluginfixture::block, slot.getLatencySeconds() };
    }

    static void play (PluginHost& slot, std::uint8_t note, double time = -1.0)
    {
        ASSERT_TRUE (slot.addMessage (shortMessage (pluginfixture::noteOn, note, 127, time)));
    }

    static void expectTexts (const PluginHost& slot, const juce::String& file, const juce::String& format,
                             const juce::String& index, const juce::String& name)
    {
        EXPECT_EQ (slot.getSlotInfo (PluginHost::fileInfo), file);
        EXPECT_EQ (slot.getSlotInfo (PluginHost::formatInfo), format);
        EXPECT_EQ (slot.getSlotInfo (PluginHost::indexInfo), index);
        EXPECT_EQ (slot.getSlotInfo (PluginHost::nameInfo), name);
        EXPECT_EQ (slot.getSlotInfo (PluginHost::loadedInfo), "loaded");
    }

    // A slot restored from texts whose plug-in is not there: no instance, the
    // texts as saved, the name marked missing.
    static void expectKept (const PluginHost& slot, const juce::StringArray& saved, const juce::String& name)
    {
        EXPECT_FALSE (slot.isLoaded());
        for (int kind = PluginHost::fileInfo; kind <= PluginHost::stateInfo; ++kind)
            EXPECT_EQ (slot.getSlotInfo (kind), saved[kind]) << kind;
        EXPECT_EQ (slot.getSlotInfo (PluginHost::nameInfo), name + " (missing)");
        EXPECT_EQ (slot.getSlotInfo (PluginHost::loadedInfo), "");
    }

    bool savedVst2 = false;
    ScriptedPluginDialogs::Log log;
};
