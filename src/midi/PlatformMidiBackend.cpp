/*
 * Builds the MIDI backend in use, the system devices merged with JACK's when built with JACK, and
 * reports JACK's output latency.
 */
#include "midi/JackMidiBackend.h"
#include "midi/JackSession.h"
#include "midi/MergedMidiBackend.h"
#include "midi/SystemMidiBackend.h"

std::unique_ptr<MidiBackend> createPlatformMidiBackend()
{
    auto merged = std::make_unique<MergedMidiBackend>();
    merged->add (std::make_unique<SystemMidiBackend>());
   #if VELKA_HAS_JACK
    merged->add (std::make_unique<JackMidiBackend>());
   #endif
    return merged;
}

double midiOutputLatencySeconds()
{
   #if VELKA_HAS_JACK
    // Zero whenever no JACK session exists.
    if (const auto session = JackSession::existing())
        return session->outputLatencySeconds();
   #endif
    return 0.0;
}
