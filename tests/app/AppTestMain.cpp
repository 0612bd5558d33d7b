#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The app tests run with the framework initialised on this thread, which is
// then the message thread.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
