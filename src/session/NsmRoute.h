#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// How our NSM socket reaches the session manager. A manager on this machine
// is spoken to over the loopback interface, so that nothing else on the
// network can reach the socket; one elsewhere over the local interface that
// reaches its host. Only datagrams from the manager's address and port are
// taken as its messages.
struct NsmRoute
{
    // The local address the socket is bound to.
    juce::String localAddress;
    // The manager's IPv4 address and port, where our messages go.
    juce::String serverAddress;
    int serverPort = 0;
    // A manager on this machine may answer from any of its addresses.
    bool serverIsLocal = false;
    juce::Array<juce::IPAddress> machineAddresses;

    bool isFromServer (const juce::String& senderAddress, int senderPort) const;
};

// Resolves the host of NSM_URL and finds the local address that reaches it;
// null when neither can be found.
std::optional<NsmRoute> routeToServer (const juce::String& host, int port);
