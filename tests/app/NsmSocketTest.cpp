#include "MessagePump.h"

#include "session/NsmClient.h"
#include "session/OscDatagram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace std::chrono_literals;

constexpr int datagramSize = 65535;

struct RecordingHandler final : NsmClient::Handler
{
    NsmOutcome openSession (const juce::String& path, const juce::String&, const juce::String&) override
    {
        opened.add (path);
        return {};
    }
    NsmOutcome saveSession() override
    {
        ++saves;
        return {};
    }
    void showGui (bool show) override { shown.push_back (show); }
    void announceFailed (const juce::String&) override { ++refusals; }

    juce::StringArray opened;
    int saves = 0;
    std::vector<bool> shown;
    int refusals = 0;
};

// A UDP socket on 127.0.0.1 that sends OSC messages to one port and reads
// what comes back, with the sender's address and port.
struct Peer
{
    Peer() { socket.bindToPort (0, "127.0.0.1"); }

    void sendTo (int port, const juce::OSCMessage& message)
    {
        juce::OSCSender sender;
        ASSERT_TRUE (sender.connectToSocket (socket, "127.0.0.1", port));
        ASSERT_TRUE (sender.send (message));
    }

    // The next message within the time, or null.
    std::optional<juce::OSCMessage> receive (int waitMs)
    {
        if (socket.waitUntilReady (true, waitMs) != 1)
            return std::nullopt;
        juce::HeapBlock<char> data (datagramSize);
        const int size = socket.read (data.getData(), datagramSize, false, lastSenderAddress, lastSenderPort);
        return readOscMessage (data.getData(), size);
    }

    juce::DatagramSocket socket;
    juce::String lastSenderAddress;
    int lastSenderPort = 0;
};

juce::OSCMessage openRequest (const juce::String& path)
{
    return juce::OSCMessage ("/nsm/client/open", path, juce::String ("Session"), juce::String ("nTEST"));
}

// The local address of the UDP socket bound to the port, as the kernel
// lists it ("0100007F" is 127.0.0.1); empty when there is none.
std::string boundAddressOfUdpPort (int port)
{
    std::ifstream table ("/proc/net/udp");
    std::string line;
    std::getline (table, line);
    while (std::getline (table, line))
    {
        std::istringstream fields (line);
        std::string slot, local;
        fields >> slot >> local;
        const auto colon = local.find (':');
        if (colon != std::string::npos && std::stoi (local.substr (colon + 1), nullptr, 16) == port)
            return local.substr (0, colon);
    }
    return {};
}

// A session manager on this machine is reached over the loopback interface
// only, whether NSM_URL names it by address or as localhost.
TEST (NsmSocketTest, TheSocketIsBoundToLoopbackForAManagerOnThisMachine)
{
    for (const char* host : { "127.0.0.1", "localhost" })
    {
        SCOPED_TRACE (host);
        Peer server;
        RecordingHandler handler;
        NsmClient client ({ host, server.socket.getBoundPort() }, handler);
        ASSERT_TRUE (client.announce ("Velka", ":switch:", "Velka", 1));
        const auto announce = server.receive (5000);
        ASSERT_TRUE (announce.has_value());
        EXPECT_EQ (announce->getAddressPattern().toString(), "/nsm/server/announce");
        EXPECT_EQ (server.lastSenderAddress, "127.0.0.1");
#if JUCE_LINUX
        EXPECT_EQ (boundAddressOfUdpPort (server.lastSenderPort), "0100007F");
#endif
    }
}

// Requests from any other socket than the manager's are ignored,
// whatever they ask; the manager's own are obeyed and answered.
TEST (NsmSocketTest, OnlyTheManagersRequestsAreObeyed)
{
    Peer server;
    Peer stranger;
    RecordingHandler handler;
    NsmClient client ({ "127.0.0.1", server.socket.getBoundPort() }, handler);
    ASSERT_TRUE (client.announce ("Velka", ":switch:", "Velka", 1));
    ASSERT_TRUE (server.receive (5000).has_value());
    const int clientPort = server.lastSenderPort;

    stranger.sendTo (clientPort, openRequest ("/tmp/forged"));
    stranger.sendTo (clientPort, juce::OSCMessage ("/nsm/client/save"));
    stranger.sendTo (clientPort, juce::OSCMessage ("/nsm/client/show_optional_gui"));
    // Sent after the stranger's: once it is handled, theirs have been read.
    server.sendTo (clientPort, openRequest ("/tmp/session"));
    ASSERT_TRUE (pumpUntil ([&] { return ! handler.opened.isEmpty(); }, 5000ms));
    pumpMessages();

    EXPECT_EQ (handler.opened.joinIntoString ("|"), "/tmp/session");
    EXPECT_EQ (handler.saves, 0);
    EXPECT_TRUE (handler.shown.empty());
    const auto reply = server.receive (5000);
    ASSERT_TRUE (reply.has_value());
    EXPECT_EQ (reply->getAddressPattern().toString(), "/reply");
    EXPECT_FALSE (stranger.receive (200).has_value()) << "the stranger was answered";

    server.sendTo (clientPort, juce::OSCMessage ("/nsm/client/save"));
    ASSERT_TRUE (pumpUntil ([&] { return handler.saves == 1; }, 5000ms));
}

// The routes' judgement of a sender: the manager's port, and its address
// (any of this machine's for a manager on it).
TEST (NsmSocketTest, ARouteTakesOnlyTheManagersAddressAndPort)
{
    const auto local = routeToServer ("localhost", 9000);
    ASSERT_TRUE (local.has_value());
    EXPECT_EQ (local->localAddress, "127.0.0.1");
    EXPECT_TRUE (local->serverIsLocal);

    NsmRoute remote;
    remote.serverAddress = "192.0.2.7";
    remote.serverPort = 9000;

    struct Case
    {
        const NsmRoute* route;
        const char* address;
        int port;
        bool accepted;
    };
    const Case cases[] {
        { &*local, "127.0.0.1", 9000, true },
        { &*local, "127.0.1.1", 9000, true },
        { &*local, "127.0.0.1", 9001, false },
        { &*local, "192.0.2.7", 9000, false },
        { &remote, "192.0.2.7", 9000, true },
        { &remote, "192.0.2.7", 9001, false },
        { &remote, "192.0.2.8", 9000, false },
        { &remote, "127.0.0.1", 9000, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.route->isFromServer (c.address, c.port), c.accepted) << c.address << ":" << c.port;
}

// What an OSC datagram reads as: the argument types the protocol uses, and
// a refusal of whatever is malformed or not a plain message.
TEST (NsmSocketTest, ReadsOscMessagesAndRefusesMalformedOnes)
{
    juce::MemoryOutputStream full;
    full.write ("/a/b\0\0\0\0,isfb\0\0\0", 16);
    const juce::uint8 arguments[] { 0xFF, 0xFF, 0xFF, 0xFA, 'h', 'e', 'y', 0, 0x3F, 0xC0, 0, 0, 0, 0, 0, 2, 7, 8, 0, 0 };
    full.write (arguments, sizeof arguments);
    const auto message = readOscMessage (static_cast<const char*> (full.getData()), static_cast<int> (full.getDataSize()));
    ASSERT_TRUE (message.has_value());
    EXPECT_EQ (message->getAddressPattern().toString(), "/a/b");
    ASSERT_EQ (message->size(), 4);
    EXPECT_EQ ((*message)[0].getInt32(), -6);
    EXPECT_EQ ((*message)[1].getString(), "hey");
    EXPECT_FLOAT_EQ ((*message)[2].getFloat32(), 1.5f);
    const juce::uint8 blob[] { 7, 8 };
    EXPECT_EQ ((*message)[3].getBlob(), juce::MemoryBlock (blob, sizeof blob));

    const auto bare = readOscMessage ("/nsm/client/save\0\0\0\0", 20);
    ASSERT_TRUE (bare.has_value()) << "no type tags: no arguments";
    EXPECT_EQ (bare->size(), 0);

    struct Refused
    {
        const char* name;
        std::string bytes;
    };
    const Refused refused[] {
        { "a bundle", std::string ("#bundle\0\0\0\0\0\0\0\0\1", 16) },
        { "an address without a slash", std::string ("abc\0", 4) },
        { "an unterminated address", std::string ("/abc", 4) },
        { "a size off the four-byte grid", std::string ("/ab\0\0", 5) },
        { "type tags without a comma", std::string ("/ab\0i\0\0\0\0\0\0\1", 12) },
        { "a type it does not hold", std::string ("/ab\0,d\0\0\0\0\0\0\0\0\0\0", 16) },
        { "an argument cut short", std::string ("/ab\0,i\0\0", 8) },
        { "a string running off the end", std::string ("/ab\0,s\0\0abcd", 12) },
        { "a blob longer than the datagram", std::string ("/ab\0,b\0\0\0\0\0\x10", 12) },
        { "bytes after the arguments", std::string ("/ab\0,i\0\0\0\0\0\1\0\0\0\0", 16) },
    };
    for (const auto& r : refused)
        EXPECT_FALSE (readOscMessage (r.bytes.data(), static_cast<int> (r.bytes.size())).has_value()) << r.name;
}
} // namespace
