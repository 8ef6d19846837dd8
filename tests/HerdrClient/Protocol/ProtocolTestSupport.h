#pragma once

#include "HerdrClient/Protocol/HerdrEndpoint.h"
#include "support/HerdrStandIn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace velquin::test {

using Transport = HerdrStandIn::Transport;

inline HerdrEndpoint endpointOf(const HerdrStandIn &standIn, Transport transport)
{
    return transport == Transport::unixSocket ? HerdrEndpoint::unixSocket(standIn.socketPath())
                                              : HerdrEndpoint::loopbackTCP(standIn.tcpPort());
}

inline std::string transportName(const testing::TestParamInfo<Transport> &info)
{
    return info.param == Transport::unixSocket ? "UnixSocket" : "LoopbackTCP";
}

// Ends the test program when a blocking step (a join, a destructor) outlives its limit, so a
// hang fails fast with a message instead of waiting for the test runner's timeout.
class Watchdog {
public:
    Watchdog(std::chrono::milliseconds limit, std::string what)
        : m_thread([this, limit, what = std::move(what)] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                  std::fprintf(stderr, "watchdog: %s did not finish in time\n", what.c_str());
                  std::abort();
              }
          })
    {
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;
    ~Watchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread; // last: it uses the members above
};

// Sets or unsets one environment variable for a test and puts the old value back.
class EnvironmentScope {
public:
    EnvironmentScope(const char *name, const char *value) : m_name(name)
    {
        if (const char *old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    EnvironmentScope(const EnvironmentScope &) = delete;
    EnvironmentScope &operator=(const EnvironmentScope &) = delete;
    ~EnvironmentScope()
    {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

} // namespace velquin::test
