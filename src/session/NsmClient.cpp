#include "session/NsmClient.h"

#include <cstring>

namespace
{
constexpr const char* udpScheme = "osc.udp://";
constexpr int largestPort = 65535;

bool hasTypes (const juce::OSCMessage& message, const char* types)
{
    const auto count = static_cast<int> (std::strlen (types));
    if (message.size() != count)
        return false;
    for (int i = 0; i < count; ++i)
    {
        const auto& argument = message[i];
        if ((types[i] == 's' && ! argument.isString()) || (types[i] == 'i' && ! argument.isInt32()))
            return false;
    }
    return true;
}
} // namespace

std::optional<NsmAddress> parseNsmUrl (const juce::String& url)
{
    if (! url.startsWithIgnoreCase (udpScheme))
        return std::nullopt;
    const auto hostAndPort = url.substring (static_cast<int> (std::strlen (udpScheme))).upToFirstOccurrenceOf ("/", false, false);
    const auto colon = hostAndPort.lastIndexOfChar (':');
    if (colon <= 0)
        return std::nullopt;
    const auto host = hostAndPort.substring (0, colon).trimCharactersAtStart ("[").trimCharactersAtEnd ("]");
    const auto portText = hostAndPort.substring (colon + 1);
    if (host.isEmpty() || portText.isEmpty() || ! portText.containsOnly ("0123456789") || portText.length() > 5)
        return std::nullopt;
    const int port = portText.getIntValue();
    if (port < 1 || port > largestPort)
        return std::nullopt;
    return NsmAddress { host, port };
}

NsmClient::NsmClient (NsmAddress s, Handler& h) : server (std::move (s)), handler (h)
{
    // Any free port of ours; the server learns it from the announce.
    socket.bindToPort (0);
    sender.connectToSocket (socket, server.host, server.port);
    receiver.addListener (this);
    receiver.connectToSocket (socket);
}

NsmClient::~NsmClient()
{
    receiver.removeListener (this);
    receiver.disconnect();
    sender.disconnect();
    socket.shutdown();
}

bool NsmClient::announce (const juce::String& applicationName, const juce::String& capabilities,
                          const juce::String& executable, int processId)
{
    juce::OSCMessage message ("/nsm/server/announce");
    message.addString (applicationName);
    message.addString (capabilities);
    message.addString (executable);
    message.addInt32 (apiMajor);
    message.addInt32 (apiMinor);
    message.addInt32 (processId);
    return sender.send (message);
}

void NsmClient::reportDirty (bool dirty)
{
    if (! sessionOpen || reportedDirty == dirty)
        return;
    reportedDirty = dirty;
    send (juce::OSCMessage (dirty ? "/nsm/client/is_dirty" : "/nsm/client/is_clean"));
}

void NsmClient::reportGuiShown (bool shown)
{
    send (juce::OSCMessage (shown ? "/nsm/client/gui_is_shown" : "/nsm/client/gui_is_hidden"));
}

void NsmClient::oscMessageReceived (const juce::OSCMessage& message)
{
    const auto address = message.getAddressPattern().toString();
    if (address == "/nsm/client/open")
        handleOpen (message);
    else if (address == "/nsm/client/save")
        handleSave();
    else if (address == "/nsm/client/show_optional_gui")
        handler.showGui (true);
    else if (address == "/nsm/client/hide_optional_gui")
        handler.showGui (false);
    else if (address == "/reply")
        handleReply (message);
    else if (address == "/error")
        handleError (message);
}

void NsmClient::handleOpen (const juce::OSCMessage& message)
{
    if (! hasTypes (message, "sss"))
    {
        answer ("/nsm/client/open", { nsmError::general, "The open request needs a path, a display name and a client id" });
        return;
    }
    const auto outcome = handler.openSession (message[0].getString(), message[1].getString(), message[2].getString());
    sessionOpen = outcome.code == 0 || sessionOpen;
    answer ("/nsm/client/open", outcome);
    if (outcome.code == 0)
    {
        // What was just loaded is what the session holds.
        reportedDirty.reset();
        reportDirty (false);
    }
}

void NsmClient::handleSave()
{
    const auto outcome = sessionOpen ? handler.saveSession()
                                     : NsmOutcome { nsmError::noSessionOpen, "No session is open" };
    answer ("/nsm/client/save", outcome);
    if (outcome.code == 0)
        reportDirty (false);
}

void NsmClient::handleReply (const juce::OSCMessage& message)
{
    if (hasTypes (message, "ssss") && message[0].getString() == "/nsm/server/announce")
        serverName = message[2].getString();
}

void NsmClient::handleError (const juce::OSCMessage& message)
{
    if (hasTypes (message, "sis") && message[0].getString() == "/nsm/server/announce")
        handler.announceFailed (message[2].getString());
}

void NsmClient::answer (const char* request, const NsmOutcome& outcome)
{
    if (outcome.code == 0)
    {
        juce::OSCMessage reply ("/reply");
        reply.addString (request);
        reply.addString (outcome.message.isNotEmpty() ? outcome.message : juce::String ("OK"));
        send (reply);
        return;
    }
    juce::OSCMessage error ("/error");
    error.addString (request);
    error.addInt32 (outcome.code);
    error.addString (outcome.message);
    send (error);
}

void NsmClient::send (const juce::OSCMessage& message)
{
    sender.send (message);
}
