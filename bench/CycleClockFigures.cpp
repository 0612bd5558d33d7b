// The sequencer clock as the JACK cycles run it, on a private dummy server
// in JACK's usual asynchronous mode, beside Debian's jack_midi_clock at the
// same tempo on the same server. The real clock thread, JACK cycle driver,
// MIDI device list and JACK MIDI output play four busy tracks (three into
// plug-in slot 1, the fourth through the test sound on the JACK audio
// device) with MIDI clock on; a recording client takes our clock and
// jack_midi_clock's on two ports. With plug-ins named, each is loaded into
// slot 1 in turn while the tracks play (the test fixture with
// VELKA_TEST_SINE_PREPARE_MS=500 takes half a second to prepare), and the
// longest gap in each clock stream during the loads is printed beside the
// interval figures.
//
// usage: velka_cycle_clock_figures TIME_BASE TEMPO PERIOD SECONDS [PLUGIN...]

#include "ArrivalRecorder.h"
#include "IntervalFigures.h"
#include "PeerClock.h"

#include "ChildProcess.h"
#include "PrivateJackServer.h"

#include "audio/AudioOut.h"
#include "clock/JackClockDriver.h"
#include "clock/SequencerClockThread.h"
#include "engine/Host.h"
#include "engine/OutputRouting.h"
#include "engine/Playback.h"
#include "engine/SequenceData.h"
#include "engine/SequencerClock.h"
#include "midi/JackMidiBackend.h"
#include "midi/MidiDev.h"
#include "midi/MidiPortRole.h"
#include "midi/Timeline.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
enum RecorderPort : std::size_t { ours, peer };
constexpr int loadSlot = 0;

void pumpFor (double seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (std::chrono::steady_clock::now() < until)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

juce::MidiMessage toMidi (const OutMessage& m)
{
    return juce::MidiMessage (m.data(), static_cast<int> (m.length()));
}

// Sends the clock through the MIDI device list and the notes into the
// audio output, as the application does.
class BenchHost final : public SilentHost
{
public:
    BenchHost (MidiDev& d, AudioOut& o) : dev (d), out (o) {}

    void sendClock (const OutMessage& m) override { dev.sendClock (toMidi (m), m.time); }
    void sendToTestSound (const OutMessage& m) override { out.sendToTestSound (m); }
    bool isPluginLoaded (int slot) override { return out.isPluginLoaded (slot); }
    void sendToPlugin (int slot, const OutMessage& m) override { out.sendToPlugin (slot, m); }
    void requestAllNotesOff (int source) override { out.requestAllNotesOff (source); }
    void wakeClock() override
    {
        if (clock != nullptr)
            clock->wake();
    }
    double millisecondCounter() override { return juce::Time::getMillisecondCounterHiRes(); }

    SequencerClockThread* clock = nullptr;

private:
    MidiDev& dev;
    AudioOut& out;
};

// Track 1 "1/16" notes, tracks 2-4 "1/32" six-note chords on every step;
// tracks 1-3 into the plug-in slot, track 4 through the test sound.
void writeSequence (int timeBaseValue, int tempo)
{
    clearSequenceData();
    timeBase = static_cast<std::uint16_t> (timeBaseValue);
    ticksPerClock = static_cast<std::uint8_t> (timeBaseValue / 24);
    bpm = static_cast<std::uint16_t> (tempo);
    syncOn = 1;
    constexpr std::uint8_t sixteenth = 4;
    constexpr std::uint8_t thirtySecond = 5;
    for (std::uint8_t t = 0; t < numTracks; ++t)
    {
        setStepTime (t, t == 0 ? sixteenth : thirtySecond);
        for (int s = 0; s < numSteps; ++s)
        {
            auto& step = steps[t][s];
            step.Note[0] = 60;
            for (int j = 1; t > 0 && j < notesPerStep; ++j)
                step.Note[j] = static_cast<std::uint8_t> (36 + t * 12 + j * 3 + s % 7);
        }
        routing[t].store (t == numTracks - 1 ? destinationTestSound : destinationPlugin1 + loadSlot);
    }
}

bool chooseOutput (MidiDev& dev, MidiPortRole role, const juce::String& itemText)
{
    dev.pollDevices();
    pumpFor (0.1);
    auto& box = dev.getComboBox (role);
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText (i) == itemText)
        {
            box.setSelectedId (box.getItemId (i), juce::sendNotificationAsync);
            pumpFor (0.2);
            return true;
        }
    return false;
}

// The frames at which the clocks in [from, to] arrived.
std::vector<jack_nframes_t> clockFrames (const std::vector<ArrivalRecorder::Arrival>& arrivals, jack_nframes_t from,
                                         jack_nframes_t to)
{
    return framesWhere (arrivals, isMidiClock, from, to);
}

// The longest interval between two clocks that ends inside [from, to], in ms.
double longestGap (const std::vector<jack_nframes_t>& frames, jack_nframes_t from, jack_nframes_t to)
{
    double longest = 0.0;
    for (std::size_t i = 1; i < frames.size(); ++i)
        if (inSpan (frames[i], from, to))
            longest = std::max (longest, static_cast<std::int32_t> (frames[i] - frames[i - 1]) * 1000.0 / PrivateJackServer::sampleRate);
    return longest;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf (stderr, "usage: velka_cycle_clock_figures TIME_BASE TEMPO PERIOD SECONDS [PLUGIN...]\n");
        return 2;
    }
    const int timeBaseValue = std::atoi (argv[1]);
    const int tempo = std::atoi (argv[2]);
    const int period = std::atoi (argv[3]);
    const double seconds = std::atof (argv[4]);
    const std::vector<std::string> plugins (argv + 5, argv + argc);

    PrivateJackServer server (PrivateJackServer::Mode::asynchronous, period);
    if (! server.start())
    {
        std::fprintf (stderr, "could not start a dummy JACK server (jackd)\n");
        return 1;
    }
    ArrivalRecorder recorder ("timing-probe", { "velka", "peer" }, 1 << 18);
    if (! recorder.isOpen())
    {
        std::fprintf (stderr, "could not open the recording client\n");
        return 1;
    }
    const pid_t peerPid = startJackMidiClock (recorder, peer, tempo);
    if (peerPid < 0)
    {
        std::fprintf (stderr, "jack_midi_clock did not send\n");
        return 1;
    }

    int status = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juceInit;
        for (auto& name : midiPortDeviceNames)
            name.clear();
        MidiDev dev (std::make_unique<JackMidiBackend>());
        AudioOut out (nullptr);
        BenchHost benchHost (dev, out);
        setHost (&benchHost);
        writeSequence (timeBaseValue, tempo);
        if (! chooseOutput (dev, MidiPortRole::SyncOut, recorder.portName (ours)))
        {
            std::fprintf (stderr, "could not choose %s as the sync output\n", recorder.portName (ours).c_str());
            status = 1;
        }

        SequencerClockThread clock (timeline::now());
        benchHost.clock = &clock;
        clock.start();
        auto driver = createJackClockDriver (clock, dev);
        driver->follow();
        pumpFor (0.5);
        if (status == 0 && ! clock.isServedByCycles())
        {
            std::fprintf (stderr, "the JACK cycles do not serve the clock\n");
            status = 1;
        }

        recorder.clear();
        startPlayback ({});
        pumpFor (2.0);
        jack_nframes_t loadsFrom = 0, loadsTo = 0;
        std::vector<std::pair<std::string, double>> loadTimes;
        for (const auto& plugin : plugins)
        {
            const auto started = jack_frame_time (recorder.jackClient());
            loadsFrom = loadsFrom == 0 ? started : loadsFrom;
            const auto t0 = std::chrono::steady_clock::now();
            out.getSlot (loadSlot)->scanChosenFile (plugin);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
            loadTimes.emplace_back (plugin, took.count());
            if (! out.isPluginLoaded (loadSlot))
                std::fprintf (stderr, "%s did not load\n", plugin.c_str());
            loadsTo = jack_frame_time (recorder.jackClient());
            pumpFor (1.0);
        }
        pumpFor (std::max (1.0, seconds - 2.0 - plugins.size()));
        stopPlayback();
        pumpFor (0.2);

        const auto ourArrivals = recorder.arrivals (ours);
        const auto peerArrivals = recorder.arrivals (peer);
        driver.reset();
        clock.stop();
        setHost (nullptr);

        std::size_t first = 0;
        while (first < ourArrivals.size() && ! isMidiClock (ourArrivals[first]))
            ++first;
        if (first == ourArrivals.size())
        {
            std::fprintf (stderr, "none of our clocks arrived\n");
            stopChildProcess (peerPid);
            return 1;
        }
        const auto from = ourArrivals[first].frame;
        const auto to = ourArrivals.back().frame;
        const double intervalFrames = PrivateJackServer::sampleRate * 60.0 / (tempo * 24.0);
        const auto ourFrames = clockFrames (ourArrivals, from, to);
        const auto peerFrames = clockFrames (peerArrivals, from, to);

        std::printf ("time base %d, %d BPM, %d-frame periods, %.1f s of our clock%s:\n", timeBaseValue, tempo, period,
                     static_cast<double> (to - from) / PrivateJackServer::sampleRate,
                     plugins.empty() ? "" : ", plug-ins loaded into a slot while playing");
        for (const auto& [plugin, took] : loadTimes)
            std::printf ("  loading %s took %.0f ms\n", plugin.c_str(), took * 1000.0);
        printIntervalTableHeader();
        const auto gapText = [&] (const std::vector<jack_nframes_t>& frames)
        {
            if (plugins.empty())
                return std::string();
            char text[64];
            std::snprintf (text, sizeof text, "longest gap during the loads %.1f ms", longestGap (frames, loadsFrom, loadsTo));
            return std::string (text);
        };
        printIntervalRow ("Velka MIDI clock", measureIntervals (ourFrames, intervalFrames, PrivateJackServer::sampleRate),
                          gapText (ourFrames));
        printIntervalRow ("jack_midi_clock -b " + std::to_string (tempo),
                          measureIntervals (peerFrames, intervalFrames, PrivateJackServer::sampleRate), gapText (peerFrames));
    }
    stopChildProcess (peerPid);
    return status;
}
