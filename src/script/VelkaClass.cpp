/*
 * Builds the `velka` object for one run. The constructor copies five of the host's atomic values
 * into plain properties and registers every method of the table under its script name. hostOf lets
 * those methods find the host again from the object they were called on. Each registered method
 * sends its call through ScriptRunner::callOnHostThread, so the method bodies run on the thread
 * that started the run, not on the script thread.
 */
#include "script/VelkaClass.h"

#include "script/JavaScript.h"
#include "script/ScriptRunner.h"

#include <array>

namespace
{
struct Method
{
    const char* name;
    juce::var (*function) (const juce::var::NativeFunctionArgs&);
};

constexpr std::array<Method, 19> methods { {
    { "save", VelkaMethods::save },
    { "log", VelkaMethods::log },
    { "staticInts", VelkaMethods::staticInts },
    { "staticIntArray", VelkaMethods::staticIntArray },
    { "setTimer", VelkaMethods::setTimer },
    { "getMsgArray", VelkaMethods::getMsgArray },
    { "getInfo", VelkaMethods::getInfo },
    { "generalProp", VelkaMethods::generalProp },
    { "trackProp", VelkaMethods::trackProp },
    { "stepProp", VelkaMethods::stepProp },
    { "stepNotes", VelkaMethods::stepNotes },
    { "replaceStepNote", VelkaMethods::replaceStepNote },
    { "playKeyboard", VelkaMethods::playKeyboard },
    { "playback", VelkaMethods::playback },
    { "playPos", VelkaMethods::playPos },
    { "trkBlk", VelkaMethods::trkBlk },
    { "midiOut", VelkaMethods::midiOut },
    { "song", VelkaMethods::song },
    { "midiFile", VelkaMethods::midiFile },
} };
} // namespace

VelkaClass::VelkaClass (JavaScript& o) : owner (o)
{
    setProperty ("showExecTime", owner.showExecTime.load());
    setProperty ("eventType", owner.eventType.load());
    setProperty ("regEvents", owner.regEvents.load());
    setProperty ("eventMsg", owner.eventMsg.load());
    setProperty ("staticInt", owner.staticInt.load());

    // The inner lambda holds args by reference. It can do so because callOnHostThread waits until
    // the call has been carried out before it returns.
    for (const auto& m : methods)
        setMethod (m.name, [function = m.function] (const Args& args)
                   { return ScriptRunner::callOnHostThread ([&] { return function (args); }); });
}

JavaScript* VelkaClass::hostOf (const Args& args)
{
    auto* object = dynamic_cast<VelkaClass*> (args.thisObject.getDynamicObject());
    return object != nullptr ? &object->owner : nullptr;
}
