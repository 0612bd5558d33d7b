#pragma once

#include "session/NsmRoute.h"

#include <juce_events/juce_events.h>
#include <juce_osc/juce_osc.h>

#include <optional>
#include <vector>

// Where a session manager of the NSM protocol listens, read from the URL it
// hands its clients in NSM_URL ("osc.udp://host:port/").
struct NsmAddress
{
    juce::String host;
    int port = 0;
};

std::optional<NsmAddress> parseNsmUrl (const juce::String& url);

// The error codes of the protocol's /error replies.
namespace nsmError
{
constexpr int general = -1;
constexpr int noSessionOpen = -6;
constexpr int createFailed = -10;
constexpr int sessionLocked = -11;
} // namespace nsmError

// What a request of the server came to: code 0 when it was done, else one of
// nsmError with a message that says what failed.
struct NsmOutcome
{
    int code = 0;
    juce::String message;
};

// The client side of the NSM protocol over one UDP socket: the server's
// messages and our replies travel on the same port, so the server answers
// where we spoke from. The socket is bound as NsmRoute says, and a datagram
// from any other address or port is ignored. Requests are handled on
// the message thread.
class NsmClient final : private juce::Thread, private juce::AsyncUpdater
{
public:
    struct Handler
    {
        virtual ~Handler() = default;
        // Opens the session at the path, or switches to it from the one open.
        virtual NsmOutcome openSession (const juce::String& path, const juce::String& displayName,
                                        const juce::String& clientId) = 0;
        // Writes every file of the open session.
        virtual NsmOutcome saveSession() = 0;
        // The server asks to show or hide the main window.
        virtual void showGui (bool show) = 0;
        // The server refused the announce (or cannot be reached): the
        // program cannot take part in the session.
        virtual void announceFailed (const juce::String& message) = 0;
    };

    static constexpr int apiMajor = 1;
    static constexpr int apiMinor = 2;

    NsmClient (NsmAddress server, Handler& handler);
    ~NsmClient() override;

    // Sends /nsm/server/announce; false when it could not be sent.
    bool announce (const juce::String& applicationName, const juce::String& capabilities,
                   const juce::String& executable, int processId);

    // Tells the server of the first change since the last save; a report
    // equal to the last one is not sent again.
    void reportDirty (bool dirty);
    void reportGuiShown (bool shown);

    // The session manager's name from its answer to the announce.
    const juce::String& getServerName() const { return serverName; }

private:
    // The socket's thread: reads every datagram and queues the server's
    // messages for the message thread.
    void run() override;
    void handleAsyncUpdate() override;
    void handleMessage (const juce::OSCMessage& message);
    void handleOpen (const juce::OSCMessage& message);
    void handleSave();
    void handleReply (const juce::OSCMessage& message);
    void handleError (const juce::OSCMessage& message);
    void answer (const char* request, const NsmOutcome& outcome);
    void send (const juce::OSCMessage& message);

    NsmAddress server;
    Handler& handler;
    juce::DatagramSocket socket;
    // Null when the server's host could not be reached: nothing is sent.
    std::optional<NsmRoute> route;
    juce::OSCSender sender;
    juce::CriticalSection receivedLock;
    std::vector<juce::OSCMessage> received;
    juce::String serverName;
    bool sessionOpen = false;
    std::optional<bool> reportedDirty;

    JUCE_DECLARE_NON_COPYABLE (NsmClient)
};
