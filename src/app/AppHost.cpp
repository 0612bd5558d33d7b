/*
 * Implements the engine's Host interface by forwarding each call to whatever MIDI device, audio
 * output or script engine the owning MainComponent offers at that moment, or to JACK transport,
 * JUCE time and AppPaths. Each forward first checks that its target exists, so calls do nothing
 * while a device or script is absent, and calls that answer a question then return false. Outgoing
 * messages are turned into JUCE MIDI messages, with their time passed beside them.
 */
#include "app/AppHost.h"

#include "app/AppPaths.h"
#include "app/MainComponent.h"
#include "clock/JackTransport.h"

AppHost::AppHost (MainComponent& o) : owner (o) {}

namespace
{
juce::MidiMessage toMidiMessage (const OutMessage& m)
{
    // Wraps the message's bytes and length; the time is handed to the device separately.
    return { m.data(), static_cast<int> (m.length()) };
}
} // namespace

void AppHost::sendToController (const OutMessage& m)
{
    // Empty messages are dropped here and never reach the device.
    if (auto* dev = owner.getMidiDev(); dev != nullptr && m.length() > 0)
        dev->sendToController (toMidiMessage (m), m.time);
}

bool AppHost::sendToInstrument (const OutMessage& m)
{
    auto* dev = owner.getMidiDev();
    // False when there is no device, when the message is empty, or when the device refuses it.
    return dev != nullptr && m.length() > 0 && dev->sendToInstrument (toMidiMessage (m), m.time);
}

void AppHost::sendClock (const OutMessage& m)
{
    if (auto* dev = owner.getMidiDev(); dev != nullptr && m.length() > 0)
        dev->sendClock (toMidiMessage (m), m.time);
}

void AppHost::silenceInstrumentOut()
{
    if (auto* dev = owner.getMidiDev())
        dev->silenceInstrumentOut();
}

// Passes the same time to both outputs, the MIDI device first and then the audio output; each is
// skipped when absent.
void AppHost::withdrawQueued (double time)
{
    if (auto* dev = owner.getMidiDev())
        dev->withdraw (time, {});
    if (auto* audio = owner.getAudioOut())
        audio->withdrawQueued (time);
}

void AppHost::sendToTestSound (const OutMessage& m)
{
    if (auto* audio = owner.getAudioOut())
        audio->sendToTestSound (m);
}

bool AppHost::isPluginLoaded (int slot)
{
    auto* audio = owner.getAudioOut();
    return audio != nullptr && audio->isPluginLoaded (slot);
}

void AppHost::sendToPlugin (int slot, const OutMessage& m)
{
    if (auto* audio = owner.getAudioOut())
        audio->sendToPlugin (slot, m);
}

void AppHost::setPluginPendingVolume (int slot, std::uint32_t word)
{
    if (auto* audio = owner.getAudioOut())
        audio->setPluginPendingVolume (slot, word);
}

void AppHost::setPluginPendingProgram (int slot, std::uint32_t word)
{
    if (auto* audio = owner.getAudioOut())
        audio->setPluginPendingProgram (slot, word);
}

void AppHost::requestAllNotesOff (int source)
{
    if (auto* audio = owner.getAudioOut())
        audio->requestAllNotesOff (source);
}

bool AppHost::isScriptEventRegistered (std::uint32_t code)
{
    auto* script = owner.getJavaScript();
    return script != nullptr && script->isScriptEventRegistered (code);
}

void AppHost::raiseScriptEvent (std::uint32_t code, int value)
{
    if (auto* script = owner.getJavaScript())
        script->raiseScriptEvent (code, value);
}

void AppHost::refreshControllerScreen()
{
    owner.refreshControllerScreen();
}

void AppHost::playbackReported()
{
    owner.playbackReported();
}

void AppHost::wakeClock()
{
    owner.wakeClock();
}

void AppHost::startServerTransport (double quarters)
{
    startJackTransport (quarters);
}

void AppHost::stopServerTransport()
{
    stopJackTransport();
}

double AppHost::millisecondCounter()
{
    // JUCE's high-resolution millisecond counter, counted from system start rather than from a
    // calendar date.
    return juce::Time::getMillisecondCounterHiRes();
}

void AppHost::sleepMilliseconds (int milliseconds)
{
    juce::Thread::sleep (milliseconds);
}

std::string AppHost::settingsFolder()
{
    return AppPaths::settingsFolder().getFullPathName().toStdString();
}

std::string AppHost::desktopFolder()
{
    return AppPaths::desktopFolder().getFullPathName().toStdString();
}

LocalTime AppHost::localTime()
{
    const auto now = juce::Time::getCurrentTime();
    // JUCE counts months from 0, so one is added to give 1 for January.
    return { now.getYear(), now.getMonth() + 1, now.getDayOfMonth(),
             now.getHours(), now.getMinutes(), now.getSeconds() };
}
