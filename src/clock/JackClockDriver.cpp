#include "clock/JackClockDriver.h"

#if VELKA_HAS_JACK

#include "clock/JackTransport.h"
#include "clock/SequencerClockThread.h"
#include "engine/SyncSource.h"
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
        if (session == nullptr || ! session->isAlive())
            attachToLiveSession();
        transport.pass();
    }

private:
    void attachToLiveSession()
    {
        release();
        auto live = JackSession::existing();
        if (live == nullptr)
            return;
        sampleRate.store (live->sampleRate(), std::memory_order_relaxed);
        // The transport first: the first cycle may read it.
        transport.use (live.get(), false);
        if (live->attach (*this, JackSession::Place::beforeMidi))
            session = std::move (live);
        else
            transport.use (nullptr, true);
    }

    // The transport is read and followed before the clock runs, so the
    // ticks of this cycle already stand where it puts them. A cycle that
    // cannot send without waiting leaves the following to the next pass.
    void process (jack_nframes_t frames) override
    {
        const double rate = sampleRate.load (std::memory_order_relaxed);
        if (rate <= 0.0)
            return;
        const double cycleSeconds = frames / rate;
        // What is stamped with this time goes out at the cycle's first frame.
        const double earliestStamp = timeline::cycleStart() - JackSession::outputLatencyFrames (frames, rate) / rate;
        transport.cycle();
        const bool following = syncSource.load (std::memory_order_relaxed) == syncJackTransport;
        const TransportSnapshot snapshot = following ? transport.read (frames, earliestStamp) : TransportSnapshot {};
        bool followed = ! following;
        const auto sends = midiDev.runWhereSendsNeverWait ([&]
        {
            followed = followed || followJackTransport (snapshot, true);
            clock.serveFromCycle (cycleSeconds, earliestStamp);
        });
        if (! followed)
            transport.keepForPass (snapshot);
        if (sends == MidiDev::CycleSends::mayWait)
            clock.endCycleService();
    }

    void release()
    {
        if (session != nullptr)
        {
            session->detach (static_cast<JackCycleWork&> (*this));
            transport.use (nullptr, session->isAlive());
        }
        session.reset();
        clock.endCycleService();
    }

    SequencerClockThread& clock;
    MidiDev& midiDev;
    std::shared_ptr<JackSession> session;
    std::atomic<double> sampleRate { 0.0 };
    JackTransport transport;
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
