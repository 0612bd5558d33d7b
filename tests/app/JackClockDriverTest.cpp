#include "FakeMidiBackend.h"
#include "MidiTestHost.h"

#if VELKA_HAS_JACK

#include "PrivateJackServer.h"

#include "clock/JackClockDriver.h"
#include "clock/SequencerClockThread.h"
#include "midi/JackSession.h"
#include "midi/MidiDev.h"
#include "midi/Timeline.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using namespace std::chrono_literals;

// The driver takes up the process's JACK session once there is one; its
// cycles then serve the clock while every open output's sends never wait.
// An output whose sends may wait hands the ticks back to the thread at once,
// closing it hands them to the cycles again, and a driver that goes ends the
// service.
TEST (JackClockDriverTest, TheCyclesServeTheClockOnlyWhileNoOpenOutputMayWait)
{
    PrivateJackServer server;
    ASSERT_TRUE (server.start());
    setenv ("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
    forgetPortChoicesAndRouting();
    auto devices = std::make_shared<FakeMidiDevices>();
    devices->outputs = { juce::MidiDeviceInfo ("Ring", "id-Ring"), juce::MidiDeviceInfo ("Card", "id-Card") };
    devices->neverWaiting = { "Ring" };
    MidiTestHost testHost;
    auto dev = std::make_unique<MidiDev> (std::make_unique<FakeMidiBackend> (devices));
    testHost.dev = dev.get();
    dev->pollDevices();
    pumpMessages();
    ASSERT_TRUE (chooseItem (*dev, MidiPortRole::InstrumentOut, "Ring"));

    SequencerClockThread clock (timeline::now());
    clock.start();
    auto driver = createJackClockDriver (clock, *dev);
    ASSERT_NE (driver, nullptr);
    driver->follow();
    std::this_thread::sleep_for (50ms);
    EXPECT_FALSE (clock.isServedByCycles()) << "no session yet";

    auto session = JackSession::connect();
    ASSERT_NE (session, nullptr);
    driver->follow();
    EXPECT_TRUE (pumpUntil ([&] { return clock.isServedByCycles(); }, 2s));

    ASSERT_TRUE (chooseItem (*dev, MidiPortRole::SyncOut, "Card"));
    EXPECT_TRUE (pumpUntil ([&] { return ! clock.isServedByCycles(); }, 2s));
    std::this_thread::sleep_for (50ms);
    EXPECT_FALSE (clock.isServedByCycles());

    ASSERT_TRUE (chooseItem (*dev, MidiPortRole::SyncOut, MidiDev::disconnectItemText));
    EXPECT_TRUE (pumpUntil ([&] { return clock.isServedByCycles(); }, 2s));

    driver.reset();
    EXPECT_FALSE (clock.isServedByCycles());
    clock.stop();
    dev.reset();
    session.reset();
    unsetenv ("JACK_DEFAULT_SERVER");
}
} // namespace

#endif
