#include "audio/PluginTrial.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// Runs the application tests with JUCE initialised on this thread, which
// thereby is the message thread. Plug-ins are tried in the application.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    plugintrial::setProgram (juce::File (VELKA_APP_BINARY));
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
