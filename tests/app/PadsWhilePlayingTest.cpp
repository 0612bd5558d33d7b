#include "clock/SequencerClockThread.h"
#include "controller/input/PadInput.h"
#include "controller/leds/LedFeedback.h"
#include "controller/profiles/ControllerProfiles.h"
#include "engine/Host.h"
#include "engine/Playback.h"
#include "engine/SequenceData.h"
#include "engine/SequencerClock.h"
#include "midi/Timeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace
{
// Keeps the last value sent to each LED address (status and first data
// byte) and wakes the drawing side when the tick reports, as the
// application's waker does.
class PadWatchHost final : public SilentHost
{
public:
    void sendToController (const OutMessage& m) override
    {
        if (m.length() != 3)
            return;
        const std::lock_guard<std::mutex> lock (mutex);
        shown[m.data()[0] << 8 | m.data()[1]] = m.data()[2];
    }
    void wakeClock() override { clock->wake(); }
    void playbackReported() override { reported.store (true); }

    SequencerClockThread* clock = nullptr;
    std::atomic<bool> reported { false };
    std::mutex mutex;
    std::map<int, int> shown;
};
} // namespace

// The clock thread plays a fast sequence while this thread, as the message
// thread does, changes modes, draws, and shows every report of the tick: each
// pad ends showing what sentColour says was sent to it last, since the frames
// have one sender. Built with ThreadSanitizer (scripts/tsan-check), the run
// also shows that the two threads share no plain variable: the tick reads
// neither the mode nor the editors' state.
TEST (PadsWhilePlaying, EveryPadEndsShowingTheColourLastSentToIt)
{
    using namespace std::chrono_literals;
    controllerType = LaunchpadMk1;
    buildPadTables();
    buildColourCodes();
    bpm = 300;
    nextTickTime = firstTickTime;
    PadWatchHost padHost;
    setHost (&padHost);
    SequencerClockThread clock (timeline::now() - firstTickTime);
    padHost.clock = &clock;
    clock.start();
    requestFullLedRefresh();
    renderLeds();
    sendFrame (0);

    togglePlay();
    constexpr int modes[] { PropertyMode, MainMode, CommandMode, MainMode, ScaleMode, MainMode, SnapshotMode, MainMode };
    const auto end = std::chrono::steady_clock::now() + 1500ms;
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i)
    {
        setMode (modes[i % std::size (modes)]);
        renderLeds();
        sendFrame (0);
        for (int k = 0; k < 4; ++k)
        {
            if (padHost.reported.exchange (false))
                showReportedPlayback();
            std::this_thread::sleep_for (1ms);
        }
    }
    togglePlay();
    std::this_thread::sleep_for (50ms);
    clock.stop();
    setMode (MainMode);
    renderLeds();
    sendFrame (0);
    showReportedPlayback();
    setHost (nullptr);
    bpm = 120;
    nextTickTime = firstTickTime;

    const std::lock_guard<std::mutex> lock (padHost.mutex);
    ASSERT_GT (padHost.shown.size(), 70u);
    for (std::uint8_t pad = 0; pad < numPads; ++pad)
    {
        OutMessage expected;
        ASSERT_TRUE (makeLedMessage (pad, sentColour[pad], expected)) << "pad " << int (pad);
        const auto shown = padHost.shown.find (expected.data()[0] << 8 | expected.data()[1]);
        ASSERT_NE (shown, padHost.shown.end()) << "pad " << int (pad) << " was never lit";
        EXPECT_EQ (shown->second, expected.data()[2]) << "pad " << int (pad);
    }
}
