#pragma once

#include "HerdrClient/Sessions/SSHTunnel.h"
#include "support/FakeClock.h"
#include "support/FakeSleeper.h"
#include "support/SSHServerFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace velquin {

// Readable states in test failures.
inline void PrintTo(const SSHTunnel::State &state, std::ostream *out)
{
    switch (state.kind()) {
    case SSHTunnel::State::Kind::idle: *out << "idle"; return;
    case SSHTunnel::State::Kind::connecting: *out << "connecting"; return;
    case SSHTunnel::State::Kind::up: *out << "up"; return;
    case SSHTunnel::State::Kind::failed: *out << "failed(\"" << state.reason() << "\")"; return;
    }
}

} // namespace velquin

namespace velquin::tunnelTests {

using namespace std::chrono_literals;

// A private folder under /tmp for scripts and sockets, removed at the end. Short on purpose:
// Unix socket paths must stay under 104 bytes.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = "/tmp/vq-tun-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    const std::string &path() const { return m_path; }

    // An executable /bin/sh script with `body`; returns its path.
    std::string script(const std::string &name, const std::string &body) const
    {
        const std::string file = m_path + "/" + name;
        {
            std::ofstream out(file, std::ios::trunc);
            out << "#!/bin/sh\n" << body << "\n";
        }
        ::chmod(file.c_str(), 0700);
        return file;
    }

private:
    std::string m_path;
};

// Every state a tunnel reported, in order.
struct StateRecorder {
    std::vector<SSHTunnel::State> states;
    SSHTunnel::StateChangeCallback callback()
    {
        return [this](const SSHTunnel::State &state) { states.push_back(state); };
    }
    bool sawFailure() const
    {
        for (const auto &state : states) {
            if (state.kind() == SSHTunnel::State::Kind::failed)
                return true;
        }
        return false;
    }
};

// A probe that answers `answer` at once and counts its calls.
inline Task<bool> scriptedAnswer(std::shared_ptr<int> calls, bool answer)
{
    ++*calls;
    co_return answer;
}

inline SSHTunnel::ReadinessProbe scriptedProbe(std::shared_ptr<int> calls, bool answer)
{
    return [calls, answer](HerdrEndpoint) { return scriptedAnswer(calls, answer); };
}

// Runs the event loop until `done` holds. Real time passes only while waiting for events (a
// child's exit, a socket); virtual time moves one wake-up at a time, only while a pause is
// pending and `mayAdvance` holds. Gives up after 30 s of real time.
inline bool pumpUntil(
    test::FakeSleeper *sleeper, const std::function<bool()> &done,
    const std::function<bool()> &mayAdvance = [] { return true; })
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.hasExpired(30'000))
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
        if (sleeper != nullptr && !done() && sleeper->pendingCount() > 0 && mayAdvance())
            sleeper->advanceToNextWake();
    }
    return true;
}

// For pumpUntil's `mayAdvance` where a test checks every state: true while the newest pause the
// tunnel asked for is a readiness poll. Once a run has ended ssh, time stands still, so neither
// the kill grace nor the next back-off passes before the run's failure has been seen.
inline bool readinessPollIsNewest(const test::FakeSleeper &sleeper)
{
    const auto &requested = sleeper.requestedDurations();
    return !requested.empty() && requested.back() == SSHTunnel::readinessPollInterval;
}

// The back-off pauses a tunnel asked for, without its readiness polls.
inline std::vector<std::chrono::nanoseconds> backoffPauses(const test::FakeSleeper &sleeper)
{
    std::vector<std::chrono::nanoseconds> pauses;
    for (const auto duration : sleeper.requestedDurations()) {
        if (duration != SSHTunnel::readinessPollInterval)
            pauses.push_back(duration);
    }
    return pauses;
}

inline std::size_t childCount(const std::string &name) { return test::descendantProcesses(::getpid(), name).size(); }

} // namespace velquin::tunnelTests
