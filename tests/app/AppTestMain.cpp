#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// Runs the application tests with JUCE initialised on this thread, which
// thereby is the message thread.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
