#pragma once

#include <memory>
#include <string>

// The process's Ableton Link session. While "Ableton Link" is the sync
// source, Velka is a Link peer on the local network and a thread of its
// own looks at the session every few milliseconds: it shows the session to
// the core's follower (engine/LinkFollower.h), which moves the clock's
// schedule and transport, and carries out what the follower asks of the
// session (our tempo, our start and stop). The session's beat is mapped to
// the timeline at each look: on JACK through JACK's time of the frame a
// moment is heard at, else by reading both clocks together. With any other
// source there is no Link object at all: no socket is open.
class LinkSession
{
public:
    LinkSession();
    ~LinkSession();

    // Message thread, every pass: joins or leaves the session as the sync
    // source says, and logs the session's state when it changes.
    void follow();

    bool isEnabled() const { return active != nullptr; }

    // How often the session is looked at.
    static constexpr int lookIntervalMs = 5;

private:
    struct Active;
    std::unique_ptr<Active> active;
    std::string loggedState;
};
