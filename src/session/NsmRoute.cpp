/*
 * Builds an NsmRoute by resolving the server host to one IPv4 address and deciding whether that
 * address belongs to this machine. It then picks the local address to bind: loopback for a local
 * server, otherwise the address a probe socket connected to the server gets. isFromServer later
 * checks each datagram's sender against that route.
 */
#include "session/NsmRoute.h"

#if JUCE_WINDOWS
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstring>

namespace
{
constexpr const char* loopbackAddress = "127.0.0.1";
constexpr juce::uint8 loopbackNetwork = 127;

#if JUCE_WINDOWS
using SocketHandle = SOCKET;
constexpr SocketHandle noSocket = INVALID_SOCKET;
void closeSocket (SocketHandle s) { closesocket (s); }
#else
using SocketHandle = int;
constexpr SocketHandle noSocket = -1;
void closeSocket (SocketHandle s) { close (s); }
#endif

// Only IPv4 addresses whose first byte is 127 count; IPv6 loopback does not.
bool isLoopback (const juce::IPAddress& address) { return ! address.isIPv6 && address.address[0] == loopbackNetwork; }

juce::IPAddress addressOf (const sockaddr_in& socketAddress)
{
    // sin_addr is in network order, so its bytes in memory run from the address's first part to
    // its last.
    const auto* bytes = reinterpret_cast<const juce::uint8*> (&socketAddress.sin_addr);
    return { bytes[0], bytes[1], bytes[2], bytes[3] };
}

// The host's first IPv4 address, as our IPv4 socket can reach only those.
std::optional<sockaddr_in> resolve (const juce::String& host, int port)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo (host.toRawUTF8(), juce::String (port).toRawUTF8(), &hints, &found) != 0 || found == nullptr)
        return std::nullopt;
    sockaddr_in address {};
    // Only the first result is copied, and the list is freed before returning.
    std::memcpy (&address, found->ai_addr, sizeof address);
    freeaddrinfo (found);
    return address;
}

// The local address the system sends from to reach the destination: a
// datagram socket connected to it is bound to that address, and nothing
// is sent.
std::optional<juce::IPAddress> localAddressReaching (const sockaddr_in& destination)
{
    const SocketHandle probe = socket (AF_INET, SOCK_DGRAM, 0);
    if (probe == noSocket)
        return std::nullopt;
    std::optional<juce::IPAddress> local;
    sockaddr_in bound {};
    socklen_t length = sizeof bound;
    // If connect or getsockname fails the result stays null; the probe is closed either way.
    if (connect (probe, reinterpret_cast<const sockaddr*> (&destination), static_cast<socklen_t> (sizeof destination)) == 0
        && getsockname (probe, reinterpret_cast<sockaddr*> (&bound), &length) == 0)
        local = addressOf (bound);
    closeSocket (probe);
    return local;
}
} // namespace

bool NsmRoute::isFromServer (const juce::String& senderAddress, int senderPort) const
{
    if (senderPort != serverPort)
        return false;
    const juce::IPAddress sender (senderAddress);
    if (! serverIsLocal)
        return sender == juce::IPAddress (serverAddress);
    return isLoopback (sender) || machineAddresses.contains (sender);
}

std::optional<NsmRoute> routeToServer (const juce::String& host, int port)
{
    const auto destination = resolve (host, port);
    if (! destination)
        return std::nullopt;
    NsmRoute route;
    const auto server = addressOf (*destination);
    route.serverAddress = server.toString();
    route.serverPort = port;
    route.machineAddresses = juce::IPAddress::getAllAddresses();
    route.serverIsLocal = isLoopback (server) || route.machineAddresses.contains (server);
    // A local server gets a loopback-bound socket and needs no probe.
    if (route.serverIsLocal)
    {
        route.localAddress = loopbackAddress;
        return route;
    }
    const auto local = localAddressReaching (*destination);
    if (! local)
        return std::nullopt;
    route.localAddress = local->toString();
    return route;
}
