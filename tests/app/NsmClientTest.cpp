/*
 * Runs parseNsmUrl over a table of session-manager URLs. For a well-formed osc.udp URL it must
 * return the host and port. The scheme may be any case, brackets are dropped from an IPv6 host,
 * and the port must be 1 to 65535. Any other input must give no value.
 */
#include "session/NsmClient.h"

#include <gtest/gtest.h>

namespace
{
struct UrlCase
{
    const char* url;
    const char* host; // null: refused
    int port;
};

TEST (NsmUrlTest, ReadsHostAndPortOrRefuses)
{
    const UrlCase cases[] {
        { "osc.udp://localhost:12345/", "localhost", 12345 },
        { "osc.udp://studio.local:7000", "studio.local", 7000 },
        { "OSC.UDP://127.0.0.1:1/", "127.0.0.1", 1 },
        { "osc.udp://[::1]:9000/", "::1", 9000 },
        { "osc.udp://host:65535/", "host", 65535 },
        { "osc.udp://host:65536/", nullptr, 0 },
        { "osc.udp://host:0/", nullptr, 0 },
        { "osc.udp://host:/", nullptr, 0 },
        { "osc.udp://:9000/", nullptr, 0 },
        { "osc.udp://host:90a0/", nullptr, 0 },
        { "osc.udp://host:-5/", nullptr, 0 },
        { "osc.udp://host/", nullptr, 0 },
        { "osc.tcp://host:9000/", nullptr, 0 },
        { "host:9000", nullptr, 0 },
        { "", nullptr, 0 },
    };
    for (const auto& c : cases)
    {
        const auto address = parseNsmUrl (c.url);
        // A row with a null host must be refused; continue skips the field checks, which would
        // read an empty optional.
        if (c.host == nullptr)
        {
            EXPECT_FALSE (address.has_value()) << c.url;
            continue;
        }
        // ASSERT stops here rather than going on to dereference an empty optional.
        ASSERT_TRUE (address.has_value()) << c.url;
        EXPECT_EQ (address->host, juce::String (c.host)) << c.url;
        EXPECT_EQ (address->port, c.port) << c.url;
    }
}
} // namespace
