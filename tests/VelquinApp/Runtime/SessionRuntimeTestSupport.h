/*
 * Lets tests run a SessionRuntime against a scripted server, with virtual time in place of real
 * waiting. RuntimeFixture builds the runtime and gives its services one shared fake clock and
 * sleeper; RecordingHost answers the runtime's questions and keeps what each observation brought.
 * The fixture owns a host but does not hand it to the runtimes it makes, so a test connects the
 * two itself. Time moves only when a test asks for it, through drive, nextPollRound or the sleeper
 * itself, while socket work still needs the real Qt event loop to spin.
 */
#pragma once

#include "HerdrClient/Actions/TerminalPresenting.h"
#include "HerdrClient/Protocol/HerdrClient.h"
#include "HerdrClient/Protocol/PaneInfo.h"
#include "HerdrClient/Protocol/Snapshot.h"
#include "HerdrClient/State/AttentionItem.h"
#include "VelquinApp/Runtime/SessionRuntime.h"
#include "VelquinApp/Runtime/SessionRuntimeHost.h"
#include "support/AwaitTask.h"
#include "support/FakeClock.h"
#include "support/FakeSleeper.h"
#include "support/HerdrStandIn.h"
#include "support/TemporaryFolder.h"

#include <QObject>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquin::runtimetest {

using namespace std::chrono_literals;

// A host that answers from fields and records every call.
class RecordingHost final : public QObject, public SessionRuntimeHost {
public:
    // What one observation brought: its transitions, the alerts taken during it, and the
    // connection as it stood at that moment.
    struct Round {
        SessionRuntime::Transitions transitions;
        std::vector<std::string> alertIDs;
        SessionRuntime::Connection connection;
    };

    bool expanded = false;
    bool visible = true;
    bool perPaneStatus = true;
    bool preserveSelection = false;
    // When false, takeNewAlerts is not called at all, so the alertIDs of each round stay empty.
    bool takesAlerts = true;

    std::vector<Round> rounds;
    // Mutable because the const queries count too. hostObject does not count, so a test can
    // compare this number before and after a step to see whether the runtime consulted its host.
    mutable int calls = 0;

    QObject *hostObject() override { return this; }
    bool isExpanded() const override { return ++calls, expanded; }
    bool isVisibleSession(const SessionRuntime &) const override { return ++calls, visible; }
    bool usesPerPaneStatusSubscriptions(const SessionRuntime &) const override { return ++calls, perPaneStatus; }
    bool preservesResolvedSelection() const override { return ++calls, preserveSelection; }
    Task<> sessionRuntimeDidObserve(SessionRuntime *runtime, SessionRuntimeTransitions transitions) override
    {
        ++calls;
        // The connection is copied now, so a later change in the runtime does not alter rounds
        // already recorded.
        Round round{std::move(transitions), {}, runtime->connection()};
        if (takesAlerts)
            for (const AttentionItem &item : runtime->takeNewAlerts())
                round.alertIDs.push_back(item.id());
        rounds.push_back(std::move(round));
        co_return;
    }
    void sessionRuntimeWasRemoved(std::string) override { ++calls; }

    std::vector<std::string> allAlertIDs() const
    {
        // Joins the rounds in the order they came and keeps duplicates, so an alert handed out
        // twice shows up twice.
        std::vector<std::string> ids;
        for (const Round &round : rounds)
            ids.insert(ids.end(), round.alertIDs.begin(), round.alertIDs.end());
        return ids;
    }
};

// Brings nothing forward; jumps only need an answer.
class StillTerminal final : public TerminalPresenting {
public:
    Task<TerminalPresentation> present() override { co_return TerminalPresentation::presented("Still"); }
};

// Each pane sits in the same workspace and tab, and its terminal is derived from its id: "p1" gets
// "term-p1". Pass std::nullopt as the agent for a pane without one.
inline PaneInfo pane(std::string id, AgentStatus status, std::optional<std::string> agent = "claude")
{
    PaneInfo info;
    // Copied rather than moved, because the next line still reads id.
    info.paneID = id;
    info.terminalID = "term-" + id;
    info.workspaceID = "w1";
    info.tabID = "t1";
    info.agentStatus = status;
    info.revision = 1;
    info.agent = std::move(agent);
    return info;
}

// The snapshot itself, as the stand-in is scripted with.
inline JSONValue snapshotOf(std::vector<PaneInfo> panes)
{
    Snapshot snapshot;
    snapshot.panes = std::move(panes);
    return snapshot.encode();
}

// The result of session.snapshot as herdr sends it.
inline JSONValue snapshotResult(std::vector<PaneInfo> panes)
{
    return JSONValue::object({{"snapshot", snapshotOf(std::move(panes))}});
}

// The status is plain text, not an AgentStatus, so a test can also send a word the enum does not
// have.
inline JSONValue statusEvent(const std::string &paneID, const std::string &status)
{
    return JSONValue::object({{"agent_status", status}, {"pane_id", paneID}});
}

// Spins the event loop until `done` holds; false when the watchdog ran out first.
inline bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 10s)
{
    // qWaitFor takes an int of milliseconds, so the default 10s becomes 10000. This is real time,
    // not the fake clock's.
    return QTest::qWaitFor(done, static_cast<int>(limit.count()));
}

inline SessionDescriptor localSession(std::string name, std::string socketPath)
{
    return SessionDescriptor{SessionDescriptor::Kind::local(std::move(name)), std::move(socketPath), false, true};
}

// A runtime on the stand-in, in virtual time, with its harness and asks folders private to the test.
class RuntimeFixture {
public:
    test::HerdrStandIn standIn;
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    // Initialised from *clock, so clock must stay declared above it.
    std::shared_ptr<test::FakeSleeper> sleeper = std::make_shared<test::FakeSleeper>(*clock);
    test::TemporaryFolder home{"vq-rt"};
    RecordingHost host;

    std::shared_ptr<HerdrClient> client() const { return clientOf(standIn); }

    static std::shared_ptr<HerdrClient> clientOf(const test::HerdrStandIn &server)
    {
        return std::make_shared<HerdrClient>(HerdrEndpoint::unixSocket(server.socketPath()),
                                             SessionRuntime::requestTimeoutSeconds);
    }

    // Runtimes made from one fixture share its clock, sleeper and home folder, so advancing time
    // moves them all; only the terminal is new for each call.
    SessionRuntime::Services services(std::shared_ptr<RequestSending> requests = nullptr) const
    {
        SessionRuntime::Services services;
        services.clock = clock;
        services.sleeper = sleeper;
        services.requests = std::move(requests);
        services.terminal = std::make_shared<StillTerminal>();
        services.ordwenDirectory = home.path() / "ordwen";
        services.homeDirectory = home.path();
        return services;
    }

    std::unique_ptr<SessionRuntime> makeRuntime(std::optional<SessionDescriptor> descriptor = std::nullopt,
                                                std::shared_ptr<RequestSending> requests = nullptr) const
    {
        return makeRuntimeOn(standIn, std::move(descriptor), std::move(requests));
    }

    // The client talks to the given server, but a passed descriptor is used unchanged, even if it
    // names another socket path.
    std::unique_ptr<SessionRuntime> makeRuntimeOn(const test::HerdrStandIn &server,
                                                  std::optional<SessionDescriptor> descriptor = std::nullopt,
                                                  std::shared_ptr<RequestSending> requests = nullptr) const
    {
        SessionDescriptor session = descriptor ? *descriptor : localSession("work", server.socketPath());
        return std::make_unique<SessionRuntime>(std::move(session), clientOf(server), services(std::move(requests)));
    }

    // Runs a task to its end, letting virtual time pass whenever it waits on the sleeper.
    template <typename T>
    T drive(Task<T> task)
    {
        using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
        struct Outcome {
            // std::optional<void> does not exist, so a task without a result stores a bool here.
            std::optional<Stored> value;
            std::exception_ptr error;
            bool done = false;
        };
        // Shared between this function and the runner coroutine, so the outcome lives as long as
        // either still holds it.
        auto outcome = std::make_shared<Outcome>();
        auto runner = [](Task<T> inner, std::shared_ptr<Outcome> out) -> Task<> {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await inner;
                    out->value.emplace(true);
                } else {
                    T value = co_await inner;
                    out->value.emplace(std::move(value));
                }
            } catch (...) {
                // Kept for rethrowing in the caller. Catching it here also lets done be set, so a
                // failing task ends the loop at once.
                out->error = std::current_exception();
            }
            out->done = true;
        };
        Task<> running = runner(std::move(task), outcome);
        // Each turn first gives real events up to 5 ms and moves virtual time only if the task is
        // still unfinished. With 2000 turns the limit is about ten real seconds.
        for (int turn = 0; turn < 2000 && !outcome->done; ++turn) {
            if (!spinUntil([&] { return outcome->done; }, 5ms))
                sleeper->advanceToNextWake();
        }
        // Must come before the value is read, which is empty for a task that never finished.
        if (!outcome->done)
            throw test::TaskTimedOut();
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*outcome->value);
    }

    // Lets one poll pause pass and waits until the loop sleeps again.
    bool nextPollRound(SessionRuntime &runtime)
    {
        (void)runtime;
        // Counted before advancing; counted afterwards, it could already include the new sleep and
        // the wait would be for one more. Sleeps of the whole sleeper count, so this suits a test
        // with a single polling runtime.
        const std::size_t before = sleeper->requestedDurations().size();
        if (!sleeper->advanceToNextWake())
            return false;
        return spinUntil([&] { return sleeper->requestedDurations().size() > before; });
    }
};

} // namespace velquin::runtimetest
