/*
 * Lets tests run a session registry in virtual time, with a recorded host and, by default, without
 * ssh. RegistryFixture gives the registry a fake clock and sleeper, temporary folders and fake
 * tunnels that it keeps for the test to drive. Sessions are handed over directly through the
 * descriptor helpers, or found by rounds whose listing commands ScriptedListings answers. A test
 * then reports tunnel states by hand, lets the queued work run, and reads the outcome from the
 * runtimes and from the IDs the host recorded.
 */
#pragma once

#include "HerdrClient/Actions/TerminalPresenting.h"
#include "HerdrClient/Sessions/TunnelTestSupport.h"
#include "HerdrClient/Support/Async/Wakeup.h"
#include "HerdrClient/Support/Files/RuntimeFolder.h"
#include "VelquinApp/Runtime/SessionRegistry.h"
#include "VelquinApp/Runtime/SessionRuntimeHost.h"
#include "support/AwaitTask.h"
#include "support/FakeClock.h"
#include "support/FakeCommandRunner.h"
#include "support/FakeSleeper.h"
#include "support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTest>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquin::registrytest {

using namespace std::chrono_literals;
using State = SSHTunnel::State;

// A host that answers from a field and records the removals it was told of.
class RecordingHost final : public QObject, public SessionRuntimeHost {
public:
    // Whether a runtime's event stream takes per-pane status events.
    std::function<bool(const SessionRuntime &)> perPaneStatus = [](const SessionRuntime &) { return true; };
    // IDs in the order the registry reported them; nothing here clears the list between steps.
    std::vector<std::string> removed;

    QObject *hostObject() override { return this; }
    bool isExpanded() const override { return false; }
    bool isVisibleSession(const SessionRuntime &) const override { return true; }
    bool usesPerPaneStatusSubscriptions(const SessionRuntime &runtime) const override { return perPaneStatus(runtime); }
    bool preservesResolvedSelection() const override { return false; }
    // Finishes at once, so no runtime is held up by its host.
    Task<> sessionRuntimeDidObserve(SessionRuntime *, SessionRuntimeTransitions) override { co_return; }
    void sessionRuntimeWasRemoved(std::string sessionID) override { removed.push_back(std::move(sessionID)); }
};

// Brings nothing forward; runtimes only need a presenter.
class StillTerminal final : public TerminalPresenting {
public:
    Task<TerminalPresentation> present() override { co_return TerminalPresentation::presented("Still"); }
};

// A tunnel that starts no ssh: the test reports its states, and may hold its stop unfinished.
class FakeTunnel final : public SessionTunnel {
public:
    explicit FakeTunnel(SSHTunnel::Configuration configuration) : configuration(std::move(configuration)) {}

    const State &state() const override { return m_state; }
    // Keeps the callback and changes no state: the tunnel stays idle until the test reports
    // something.
    void start(StateChangeCallback onStateChange) override
    {
        ++starts;
        m_callback = std::move(onStateChange);
    }
    void stop() override
    {
        ++stops;
        // A tunnel that is already idle reports nothing, so stopping twice doesn't send a second
        // idle state.
        if (m_state.kind() != State::Kind::idle)
            report(State::idle());
    }
    Task<> waitUntilStopped() override
    {
        if (!holdsStop)
            co_return;
        // A wake-up resumes one waiter only: one each.
        const Wakeup released;
        // Stored before the wait begins, so finishStop can reach this waiter.
        m_waiting.push_back(released);
        co_await released;
    }

    void report(State state)
    {
        m_state = std::move(state);
        // Copied before the call, so a callback that starts this tunnel again can't replace the
        // function while it is running.
        const StateChangeCallback callback = m_callback;
        if (callback)
            callback(m_state);
    }
    void finishStop()
    {
        // Cleared before anyone is woken, so a wait that begins from then on returns at once.
        holdsStop = false;
        // The list is emptied before the first wake-up, so a waiter that resumes and waits anew
        // can't change the vector being walked.
        for (const Wakeup &waiting : std::exchange(m_waiting, {}))
            waiting.fire();
    }

    SSHTunnel::Configuration configuration;
    int starts = 0;
    int stops = 0;
    bool holdsStop = false;

private:
    State m_state = State::idle();
    StateChangeCallback m_callback;
    std::vector<Wakeup> m_waiting;
};

// Runs the event loop in real time, whatever the fake clock says, and returns false when the limit
// passes. Callers must check the result.
inline bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 20s)
{
    return QTest::qWaitFor(done, static_cast<int>(limit.count()));
}

// Runs what is queued now (tunnel reports, the coalesced change signal), without waiting.
inline void settle()
{
    // Handling one event may queue another, so a few turns are made to let such follow-ups run.
    for (int turn = 0; turn < 3; ++turn)
        test::processPendingEvents();
}

inline SessionDescriptor local(std::string name, std::string socketPath, bool isDefault = false, bool isRunning = true)
{
    return SessionDescriptor{SessionDescriptor::Kind::local(std::move(name)), std::move(socketPath), isDefault,
                             isRunning};
}

inline SessionDescriptor remote(std::string target, std::string name, std::string socketPath, bool isDefault = false,
                                bool isRunning = true)
{
    return SessionDescriptor{SessionDescriptor::Kind::remote(std::move(target), std::move(name)), std::move(socketPath),
                             isDefault, isRunning};
}

// The endpoint is given apart from the descriptor's path because they differ for a remote session:
// "/rx" on the far side may be reached at "/lx" here.
inline ResolvedSession resolved(SessionDescriptor descriptor, std::string endpointPath)
{
    return ResolvedSession{std::move(descriptor), HerdrEndpoint::unixSocket(std::move(endpointPath))};
}

// A registry in virtual time whose tunnels are fakes, with private folders of its own.
class RegistryFixture {
public:
    // A null pointer makes an empty factory, which selects the fake tunnels.
    RegistryFixture() : RegistryFixture(nullptr) {}
    // `makeTunnel` empty: fake tunnels, kept in `tunnels`.
    explicit RegistryFixture(SessionRegistry::TunnelFactory makeTunnel)
    {
        SessionRegistry::Options options;
        if (makeTunnel) {
            options.makeTunnel = std::move(makeTunnel);
        } else {
            // Captures this, so the fixture has to stay where it is for as long as the registry
            // lives; copying is deleted below, which rules out moving too.
            options.makeTunnel = [this](SSHTunnel::Configuration configuration) {
                auto tunnel = std::make_shared<FakeTunnel>(std::move(configuration));
                // Shared with the registry, so a test can still read a tunnel's counts after the
                // registry has let it go.
                tunnels.push_back(tunnel);
                return std::static_pointer_cast<SessionTunnel>(tunnel);
            };
        }
        // Members are initialized before the constructor body runs, so the folder exists by now.
        options.privateFolder = privateFolder;
        options.runtimeServices.clock = clock;
        options.runtimeServices.sleeper = sleeper;
        options.runtimeServices.terminal = std::make_shared<StillTerminal>();
        options.runtimeServices.ordwenDirectory = folder.path() / "ordwen";
        options.runtimeServices.homeDirectory = folder.path();
        registry = std::make_unique<SessionRegistry>(std::move(options));
    }
    ~RegistryFixture()
    {
        // Destroyed while the host, clock and tunnels are still alive, so whatever it reports on
        // its way out has somewhere to go.
        registry.reset();
        settle();
        // Objects handed to deleteLater wait for an event loop that may not run again in this
        // test, so their deletion is sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    RegistryFixture(const RegistryFixture &) = delete;
    RegistryFixture &operator=(const RegistryFixture &) = delete;

    std::vector<std::string> runtimeIDs() const
    {
        std::vector<std::string> ids;
        for (const SessionRuntime *runtime : registry->runtimes())
            ids.push_back(runtime->sessionID());
        return ids;
    }
    // Null when no runtime has this ID, which lets a test wait for one to appear or show that it
    // has gone.
    SessionRuntime *runtime(const std::string &sessionID) const
    {
        for (SessionRuntime *candidate : registry->runtimes()) {
            if (candidate->sessionID() == sessionID)
                return candidate;
        }
        return nullptr;
    }
    // The newest fake tunnel made for a session.
    std::shared_ptr<FakeTunnel> tunnelFor(const std::string &target, const std::string &remoteSocketPath) const
    {
        // Searched from the back, because a session whose tunnel was made again has several
        // entries here.
        for (auto it = tunnels.rbegin(); it != tunnels.rend(); ++it) {
            if ((*it)->configuration.target == target && (*it)->configuration.remoteSocketPath == remoteSocketPath)
                return *it;
        }
        return nullptr;
    }
    // The local path at which a tunnel made for this target and remote socket is expected.
    std::string socketFor(const std::string &target, const std::string &remoteSocketPath) const
    {
        return SSHTunnel::localSocketPath(target, remoteSocketPath, privateFolder);
    }

    test::TemporaryFolder folder{"vq-reg"};
    // Needs the folder above, as the sleeper below needs the clock, so these declarations have to
    // keep their order.
    std::string privateFolder = RuntimeFolder::ensure(folder.file("rt"));
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::shared_ptr<test::FakeSleeper> sleeper = std::make_shared<test::FakeSleeper>(*clock);
    RecordingHost host;
    std::vector<std::shared_ptr<FakeTunnel>> tunnels;
    std::unique_ptr<SessionRegistry> registry;
};

// herdr's session listings, local and over ssh.
struct ListedSession {
    std::string name;
    std::string socketPath;
    bool running = true;
    bool isDefault = false;
};

// Values are pasted in without escaping, so names and paths must not hold quotes or backslashes.
inline std::string sessionsJSON(const std::vector<ListedSession> &sessions)
{
    std::string json = R"({"sessions":[)";
    for (const ListedSession &session : sessions) {
        // Each entry ends in "}", so the text ends in "[" just before the first one. Two sessions
        // thus get one comma between them, and an empty list gives {"sessions":[]}.
        if (json.back() != '[')
            json += ',';
        json += R"({"name":")" + session.name + R"(","socket_path":")" + session.socketPath + R"(","running":)" +
                (session.running ? "true" : "false") + R"(,"default":)" + (session.isDefault ? "true" : "false") + "}";
    }
    return json + "]}";
}

// Answers the local listing and each host's listing over ssh from its tables; a host given an
// error text fails with it.
class ScriptedListings {
public:
    std::vector<ListedSession> local;
    std::optional<std::string> localError;
    std::map<std::string, std::vector<ListedSession>> hosts;
    std::map<std::string, std::string> hostErrors;
    // One entry for each ssh listing in call order, so a host asked twice appears twice.
    std::vector<std::string> listedTargets;

    SessionDirectory directory(const std::string &privateFolder)
    {
        auto runner = std::make_shared<test::FakeCommandRunner>();
        // The tables are read at each call, so a test may change them between rounds. Because of
        // the captured pointer, this object must outlive the directory it returns.
        runner->respondWith([this](const test::FakeCommandRunner::Call &call) {
            // Tells the two kinds of listing apart by the path passed to SessionDirectory below;
            // anything else is taken for ssh.
            if (call.executable == "/opt/herdr") {
                if (localError)
                    return test::commandOutput(1, "", *localError);
                return test::commandOutput(0, sessionsJSON(local));
            }
            // ssh's arguments end with the target and the remote command.
            const std::string target = call.arguments.at(call.arguments.size() - 2);
            // Noted before the error check, so hosts that fail are recorded too.
            listedTargets.push_back(target);
            // ssh itself exits with 255 when the connection fails, as opposed to passing on the
            // remote command's status.
            if (const auto error = hostErrors.find(target); error != hostErrors.end())
                return test::commandOutput(255, "", error->second);
            // A host missing from the table gets an empty entry here and so answers with a good
            // listing of no sessions.
            return test::commandOutput(0, sessionsJSON(hosts[target]));
        });
        return SessionDirectory(runner, "/opt/herdr", "/usr/bin/ssh", privateFolder);
    }
};

} // namespace velquin::registrytest
