#include "engine/Host.h"

#include <atomic>

namespace
{
// Stands in before the application or a test has set a host (and after it
// has gone), so that a stray call sends nothing instead of crashing.
SilentHost disconnectedHost;
std::atomic<Host*> currentHost { nullptr };
thread_local double tickTime = -1.0;
}

void setHost (Host* newHost)
{
    currentHost.store (newHost, std::memory_order_release);
}

Host& host()
{
    auto* h = currentHost.load (std::memory_order_acquire);
    return h != nullptr ? *h : disconnectedHost;
}

double scheduledTickTime()
{
    return tickTime;
}

void setScheduledTickTime (double seconds)
{
    tickTime = seconds;
}

OutMessage makeMessage (std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint8_t size)
{
    OutMessage m;
    m.bytes[0] = status;
    m.bytes[1] = data1;
    m.bytes[2] = data2;
    m.size = size;
    m.time = tickTime;
    return m;
}

OutMessage makeSysex (const std::uint8_t* data, std::uint32_t size)
{
    OutMessage m;
    m.sysex = data;
    m.sysexSize = size;
    m.time = tickTime;
    return m;
}
