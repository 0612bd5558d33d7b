#include "clock/JackClockDriver.h"

#if VELKA_HAS_JACK

#include "clock/SequencerClockThread.h"
#include "midi/JackSession.h"
#include "midi/MidiDev.h"
#include "midi/Timeline.h"

#include <atomic>

namespace
{
class SessionClockDriver final : public JackClockDriver,
                                 private JackCycleWork
{
public:
    SessionClockDriver (SequencerClockThread& c, MidiDev& m) : clock (c), midiDev (m) {}

    ~SessionClockDriver() override { release(); }

    void follow() override
    {
        if (session != nullptr && session->isAlive())
            return;
        release();
        auto live = JackSession::existing();
        if (live == nullptr)
            return;
        sampleRate.store (live->sampleRate(), std::memory_order_relaxed);
        if (live->attach (*this, JackSession::Place::beforeMidi))
            session = std::move (live);
    }

private:
    void process (jack_nframes_t frames) override
    {
        const double rate = sampleRate.load (std::memory_order_relaxed);
        if (rate <= 0.0)
            return;
        const double cycleSeconds = frames / rate;
        // What is stamped with this time goes out at the cycle's first frame.
        const double earliestStamp = timeline::cycleStart() - JackSession::outputLatencyFrames (frames, rate) / rate;
        const auto sends = midiDev.runWhereSendsNeverWait ([this, cycleSeconds, earliestStamp]
                                                           { clock.serveFromCycle (cycleSeconds, earliestStamp); });
        if (sends == MidiDev::CycleSends::mayWait)
            clock.endCycleService();
    }

    void release()
    {
        if (session != nullptr)
            session->detach (static_cast<JackCycleWork&> (*this));
        session.reset();
        clock.endCycleService();
    }

    SequencerClockThread& clock;
    MidiDev& midiDev;
    std::shared_ptr<JackSession> session;
    std::atomic<double> sampleRate { 0.0 };
};
} // namespace

std::unique_ptr<JackClockDriver> createJackClockDriver (SequencerClockThread& clock, MidiDev& midiDev)
{
    return std::make_unique<SessionClockDriver> (clock, midiDev);
}

#else

std::unique_ptr<JackClockDriver> createJackClockDriver (SequencerClockThread&, MidiDev&)
{
    return nullptr;
}

#endif
