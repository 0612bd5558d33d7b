/*
 * Tests the test-sound synthesizer by sending it MIDI through addMessage and rendering it offline
 * at 44.1 kHz in 512-sample blocks, then measuring the left channel. The source reads time from
 * OfflineRender::clock, so tests move OfflineRender::now to place notes and all-notes-off requests
 * relative to the render. testSoundVolume is shared state that each test sets; TearDown restores
 * it. Voice counts come straight from the source's synth.
 */
#include "AudioMeasure.h"
#include "OfflineRender.h"

#include "audio/TestSound.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;
constexpr std::uint8_t noteOn = 0x90;

class TestSoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The volume is global, so it is saved here to keep one test's setting from reaching the
        // next.
        savedVolume = testSoundVolume.load();
        // The source is prepared with the same block size and rate that the renderer uses.
        source.prepareToPlay (block, rate);
    }
    void TearDown() override { testSoundVolume = savedVolume; }

    int activeVoices()
    {
        int active = 0;
        for (int i = 0; i < source.getSynth().getNumVoices(); ++i)
            active += source.getSynth().getVoice (i)->isVoiceActive() ? 1 : 0;
        return active;
    }

    bool isPlaying (int note)
    {
        for (int i = 0; i < source.getSynth().getNumVoices(); ++i)
            if (auto* v = source.getSynth().getVoice (i); v->isVoiceActive() && v->getCurrentlyPlayingNote() == note)
                return true;
        return false;
    }

    // One failed addMessage fails the test; only the rest of this helper is skipped.
    void play (std::initializer_list<int> notes, double time = -1.0)
    {
        for (int n : notes)
            ASSERT_TRUE (source.addMessage (shortMessage (noteOn, static_cast<std::uint8_t> (n), 127, time)));
    }

    int savedVolume = 0;
    // Members are built in order, so the source exists before the renderer reads its latency.
    SynthAudioSource source { &OfflineRender::clock };
    OfflineRender render { source, rate, block, source.getLatencySeconds() };
};

TEST_F (TestSoundTest, Note69AtFullVelocityAndVolumeIsA440HzSineOfPeakOneOnEveryChannel)
{
    testSoundVolume = 100;
    play ({ 69 });
    render.renderSeconds (1.0);

    const long start = audiomeasure::firstAbove (render.left);
    ASSERT_GE (start, 0);
    EXPECT_NEAR (audiomeasure::peak (render.left), 1.0f, 1.0e-3f);
    // Pitch is measured from the first audible sample onward.
    EXPECT_NEAR (audiomeasure::pitch (render.left, rate, static_cast<std::size_t> (start)), 440.0, 0.5);
    // Both channels carry the same signal.
    EXPECT_EQ (render.left, render.right);
}

TEST_F (TestSoundTest, AHeldNoteStaysOnItsExactSineForMinutes)
{
    testSoundVolume = 100;
    constexpr long startSample = 600;
    play ({ 81 }, render.timeOfSample (startSample));
    render.renderSeconds (180.0);

    // Note 81 is 880 Hz, so the phase step is 880 / 44100 × 2π ≈ 0.1254 radians per sample.
    const double increment = 880.0 / rate * juce::MathConstants<double>::twoPi;
    double worst = 0.0;
    // Each of about 7.9 million samples is compared with the exact sine, so any phase drift over
    // three minutes would show.
    for (long i = startSample; i < render.samplesSoFar(); ++i)
        worst = std::max (worst, std::abs (render.left[static_cast<std::size_t> (i)] - std::sin ((i - startSample) * increment)));
    EXPECT_LT (worst, 1.0e-5);
}

TEST_F (TestSoundTest, LevelFollowsVolumeAndVelocityAtTheNoteStart)
{
    testSoundVolume = 50;
    ASSERT_TRUE (source.addMessage (shortMessage (noteOn, 60, 64)));
    render.renderBlocks (4);
    testSoundVolume = 100; // a later change leaves the sounding note alone
    render.renderSeconds (0.2);
    // The expected peak is 0.5 × 64 / 127 ≈ 0.252, taken from the volume and velocity at the note
    // start.
    EXPECT_NEAR (audiomeasure::peak (render.left), 0.5f * 64.0f / 127.0f, 1.0e-3f);
}

TEST_F (TestSoundTest, VolumeZeroIsSilentButHoldsTheVoices)
{
    testSoundVolume = 0;
    play ({ 60, 64, 67, 72 });
    render.renderSeconds (0.2);
    EXPECT_EQ (audiomeasure::peak (render.left), 0.0f);
    // The notes are silent but still hold all four voices.
    EXPECT_EQ (activeVoices(), 4);
}

TEST_F (TestSoundTest, PanicLetsFourNotesDecayWithinTwelveMillisecondsAndNoneRestarts)
{
    testSoundVolume = 100;
    play ({ 60, 64, 67, 72 });
    render.renderSeconds (0.1);
    ASSERT_EQ (activeVoices(), 4);

    const double requestTime = OfflineRender::now;
    source.requestAllNotesOff();
    render.renderSeconds (0.2);

    // This converts the request's time since the stream start into a sample index.
    const long panicSample = std::lround ((requestTime - render.streamStart()) * rate);
    // 0.99 per sample falls to 0.005 within 528 samples, 12 ms at 44.1 kHz.
    const auto twelveMs = static_cast<std::size_t> (panicSample + 529);
    EXPECT_GT (audiomeasure::peak (render.left, static_cast<std::size_t> (panicSample - 100), static_cast<std::size_t> (panicSample)), 0.1f);
    // The level is still above 0.1 for 50 samples after the request, so the notes fade rather than
    // stop dead.
    EXPECT_GT (audiomeasure::peak (render.left, static_cast<std::size_t> (panicSample), static_cast<std::size_t> (panicSample + 50)), 0.1f);
    // From 529 samples after the request onward, the output is exactly silent.
    EXPECT_EQ (audiomeasure::peak (render.left, twelveMs), 0.0f);
    EXPECT_EQ (activeVoices(), 0);
}

TEST_F (TestSoundTest, NotesSentAfterAPanicSoundAndThoseBeforeItEnd)
{
    testSoundVolume = 100;
    play ({ 60 });
    source.requestAllNotesOff();
    // Moving the clock forward stamps note 69 after the request. The clock is moved back before
    // rendering so timing is unchanged.
    OfflineRender::now += 0.001; // a note a millisecond after the request
    play ({ 69 });
    OfflineRender::now -= 0.001;
    render.renderSeconds (0.3);
    EXPECT_FALSE (isPlaying (60));
    EXPECT_TRUE (isPlaying (69));
}

TEST_F (TestSoundTest, AFifthNoteTakesOneOfTheFourVoices)
{
    testSoundVolume = 100;
    play ({ 60, 62, 64, 65 });
    render.renderBlocks (4);
    play ({ 67 });
    render.renderBlocks (4);

    EXPECT_EQ (activeVoices(), 4);
    EXPECT_TRUE (isPlaying (67));
    int stillPlaying = 0;
    for (int n : { 60, 62, 64, 65 })
        stillPlaying += isPlaying (n) ? 1 : 0;
    // Exactly one of the four earlier notes gave up its voice.
    EXPECT_EQ (stillPlaying, 3);
}

TEST_F (TestSoundTest, ATimedNoteStartsAtItsOwnSampleInsideTheBlock)
{
    testSoundVolume = 100;
    // Sample 1000 lies inside the second block (512..1023), not at its start.
    constexpr long startSample = 1000;
    play ({ 69 }, render.timeOfSample (startSample));
    // A note-off stamped for sample 1800 ends it there and releases.
    ASSERT_TRUE (source.addMessage (shortMessage (noteOn, 69, 0, render.timeOfSample (1800))));
    render.renderBlocks (8);

    // sin (0) is 0: the first audible sample is the one after the start.
    EXPECT_EQ (audiomeasure::firstAbove (render.left), startSample + 1);
    // Sample 1790, 790 samples after the start and 10 before the note-off, is still on the exact
    // sine.
    EXPECT_NEAR (render.left[1790], std::sin (790.0 * 440.0 / rate * juce::MathConstants<double>::twoPi), 1.0e-4);
    // 600 samples after the note-off, the release has died below 1e-6.
    EXPECT_LT (std::abs (render.left[1800 + 600]), 1.0e-6f);
}

// The audio output skips every source while all of them are silent, so a
// source that calls itself silent with a note still to come would lose it.
TEST_F (TestSoundTest, SilentOnlyWhileNoVoiceSoundsAndNothingWaits)
{
    EXPECT_TRUE (source.isSilent());

    // Queued, then taken into the waiting list but not yet due, then sounding.
    play ({ 69 }, render.timeOfSample (3000));
    EXPECT_FALSE (source.isSilent());
    render.renderBlocks (2);
    // Two blocks reach only sample 1024, short of 3000.
    EXPECT_FALSE (source.isSilent()) << "a note waiting for its sample";
    render.renderBlocks (5);
    // Seven blocks reach 3584, past the note's sample 3000.
    ASSERT_TRUE (isPlaying (69));
    EXPECT_FALSE (source.isSilent());

    // Released: silent once the tail has died away.
    ASSERT_TRUE (source.addMessage (shortMessage (noteOn, 69, 0)));
    render.renderBlocks (4);
    EXPECT_EQ (activeVoices(), 0);
    EXPECT_TRUE (source.isSilent());

    // A pending all-notes-off is work still to do.
    source.requestAllNotesOff();
    EXPECT_FALSE (source.isSilent());
    render.renderBlocks (3);
    EXPECT_TRUE (source.isSilent());
}

TEST_F (TestSoundTest, AFullRingRefusesMessagesUntilTheAudioThreadTakesThem)
{
    std::size_t accepted = 0;
    // The loop stops at the first refusal; the capacity bound also ends it if the ring never
    // refuses.
    while (source.addMessage (shortMessage (noteOn, 60, 0)) && accepted <= TimedMidiQueue::capacity)
        ++accepted;
    EXPECT_EQ (accepted, TimedMidiQueue::capacity);
    // Rendering lets the audio side take the queued messages, which frees room.
    render.renderBlocks (4);
    EXPECT_TRUE (source.addMessage (shortMessage (noteOn, 60, 0)));
}
} // namespace
