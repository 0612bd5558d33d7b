#pragma once

#include <jack/jack.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

// A JACK client that hears of every port registered or removed on its
// server, from its own activation on, and keeps each as a line
// "registered NAME" or "unregistered NAME". A port's name is read when it is
// registered and remembered for its removal; one gone before its
// registration is heard of shows as "?".
class PortRegistrations
{
public:
    // `onLine`, if given, is called on JACK's notification thread with each
    // new line.
    explicit PortRegistrations (const char* clientName, void (*lineHeard) (const std::string&) = nullptr)
        : onLine (lineHeard)
    {
        client = jack_client_open (clientName, JackNoStartServer, nullptr);
        if (client == nullptr)
            return;
        jack_set_port_registration_callback (client, &PortRegistrations::heard, this);
        jack_activate (client);
    }

    ~PortRegistrations()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    PortRegistrations (const PortRegistrations&) = delete;
    PortRegistrations& operator= (const PortRegistrations&) = delete;

    bool isOpen() const { return client != nullptr; }

    std::vector<std::string> lines() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return events;
    }

private:
    static void heard (jack_port_id_t id, int registered, void* arg)
    {
        auto& self = *static_cast<PortRegistrations*> (arg);
        std::string line;
        {
            const std::lock_guard<std::mutex> lock (self.mutex);
            if (registered != 0)
            {
                const auto* port = jack_port_by_id (self.client, id);
                const char* name = port != nullptr ? jack_port_name (port) : nullptr;
                self.names[id] = name != nullptr ? name : "?";
                line = "registered " + self.names[id];
            }
            else
            {
                const auto known = self.names.find (id);
                line = "unregistered " + (known != self.names.end() ? known->second : std::string ("?"));
            }
            self.events.push_back (line);
        }
        if (self.onLine != nullptr)
            self.onLine (line);
    }

    void (*onLine) (const std::string&);
    jack_client_t* client = nullptr;
    mutable std::mutex mutex;
    std::map<jack_port_id_t, std::string> names;
    std::vector<std::string> events;
};
