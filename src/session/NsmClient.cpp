/*
 * Speaks the NSM protocol over one UDP socket. The constructor binds the socket on the route
 * toward the server and starts a reading thread. That thread keeps only the server's datagrams,
 * parses them as OSC and queues them under a lock. An async update drains the queue on the message
 * thread, and each message is dispatched to a handler that calls Handler and answers with /reply
 * or /error. sessionOpen and reportedDirty gate the dirty reports.
 */
#include "session/NsmClient.h"

#include "session/OscDatagram.h"

#include <cstring>

namespace
{
constexpr const char* udpScheme = "osc.udp://";
constexpr int largestPort = 65535;
constexpr int largestDatagram = 65535;
constexpr int readWaitMs = 100;
constexpr int stopWaitMs = 2000;

// True when the message has exactly one argument per type letter and each 's' or 'i' position
// holds that type; other letters are not checked. For example, "sss" rejects two strings, or three
// arguments where one is an int.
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

NsmClient::NsmClient (NsmAddress s, Handler& h)
    : juce::Thread ("NSM client"), server (std::move (s)), handler (h), route (routeToServer (server.host, server.port))
{
    // Any free port of ours on the address that reaches the server, which
    // learns it from the announce.
    if (! route || ! socket.bindToPort (0, route->localAddress))
    {
        // Without a bound socket the route is dropped, so send and announce do nothing and no
        // reading thread runs.
        route.reset();
        return;
    }
    sender.connectToSocket (socket, route->serverAddress, route->serverPort);
    startThread();
}

NsmClient::~NsmClient()
{
    // Stopping the thread before cancelling the pending update keeps the reader from queueing a
    // new one afterwards.
    stopThread (stopWaitMs);
    cancelPendingUpdate();
    sender.disconnect();
    socket.shutdown();
}

void NsmClient::run()
{
    juce::HeapBlock<char> datagram (largestDatagram);
    while (! threadShouldExit())
    {
        const int ready = socket.waitUntilReady (true, readWaitMs);
        // A negative wait result means the socket failed, which ends the thread.
        if (ready < 0)
            return;
        if (ready == 0)
            continue;
        juce::String senderAddress;
        int senderPort = 0;
        const int size = socket.read (datagram.getData(), largestDatagram, false, senderAddress, senderPort);
        // route is always set here, because the thread starts only once binding succeeded.
        // Datagrams not from the server's address and port are dropped before parsing.
        if (size <= 0 || ! route->isFromServer (senderAddress, senderPort))
            continue;
        if (auto message = readOscMessage (datagram.getData(), size))
        {
            const juce::ScopedLock sl (receivedLock);
            received.push_back (std::move (*message));
            triggerAsyncUpdate();
        }
    }
}

void NsmClient::handleAsyncUpdate()
{
    std::vector<juce::OSCMessage> messages;
    {
        const juce::ScopedLock sl (receivedLock);
        // Swapping under the lock takes the whole queue at once, so handlers run without holding
        // it while the reader keeps queueing.
        messages.swap (received);
    }
    for (const auto& message : messages)
        handleMessage (message);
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
    return route && sender.send (message);
}

void NsmClient::reportDirty (bool dirty)
{
    // Nothing is reported before a session is open. reportedDirty starts empty, so the first
    // report is sent whatever its value.
    if (! sessionOpen || reportedDirty == dirty)
        return;
    reportedDirty = dirty;
    send (juce::OSCMessage (dirty ? "/nsm/client/is_dirty" : "/nsm/client/is_clean"));
}

void NsmClient::reportGuiShown (bool shown)
{
    send (juce::OSCMessage (shown ? "/nsm/client/gui_is_shown" : "/nsm/client/gui_is_hidden"));
}

void NsmClient::handleMessage (const juce::OSCMessage& message)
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
    // A failed open leaves an already open session counted as open.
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
    // Without an open session the handler is not asked, and the server gets noSessionOpen.
    const auto outcome = sessionOpen ? handler.saveSession()
                                     : NsmOutcome { nsmError::noSessionOpen, "No session is open" };
    answer ("/nsm/client/save", outcome);
    if (outcome.code == 0)
        reportDirty (false);
}

void NsmClient::handleReply (const juce::OSCMessage& message)
{
    // Only the reply to our announce is taken; its third string becomes the server's name.
    if (hasTypes (message, "ssss") && message[0].getString() == "/nsm/server/announce")
        serverName = message[2].getString();
}

void NsmClient::handleError (const juce::OSCMessage& message)
{
    // An /error for the announce passes its third argument, the message, to the handler.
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
    if (route)
        sender.send (message);
}
