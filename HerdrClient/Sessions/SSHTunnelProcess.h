#pragma once

#include "HerdrClient/Sessions/BoundedPipeDrain.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "HerdrClient/Support/Async/Task.h"
#include "HerdrClient/Support/Async/Wakeup.h"

#include <QObject>
#include <QProcess>

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace velquin {

// One ssh child of a tunnel run, on the main thread. Started from a path (never through a shell
// or a PATH search), with standard input from /dev/null, standard output discarded, no
// descriptor of ours, and the parent-death signal set, so it never outlives the app. Keeps the
// newest 64 KiB of its standard error.
class SSHTunnelProcess final : public QObject {
    Q_OBJECT
public:
    // How long ssh has to end after SIGTERM before its group gets SIGKILL.
    static constexpr std::chrono::seconds killGrace{2};

    // `sleeper` times the kill grace; it defaults to real time.
    explicit SSHTunnelProcess(std::shared_ptr<Sleeper> sleeper = nullptr, QObject *parent = nullptr);
    // A child still running is killed and reaped here.
    ~SSHTunnelProcess() override;
    SSHTunnelProcess(const SSHTunnelProcess &) = delete;
    SSHTunnelProcess &operator=(const SSHTunnelProcess &) = delete;

    // Resolves true once the child runs, false when it could not start (startError() says why).
    // Call once.
    [[nodiscard]] Task<bool> start(std::string program, std::vector<std::string> arguments);

    bool isRunning() const;
    // Sends SIGTERM to the child's process group when the child runs, and SIGKILL when it still
    // runs killGrace later; does nothing otherwise.
    void terminate();
    // Resolves once the child has ended (at once when it never started or has already ended).
    [[nodiscard]] Task<> waitForExit();

    // The exit code, or the signal number for a child ended by a signal.
    int exitStatus() const;
    // The system's description of a failed start; empty otherwise.
    const std::string &startError() const { return m_startError; }
    // The newest bytes of standard error read so far.
    std::string standardErrorTail();
    qint64 processID() const { return m_process.processId(); }

private:
    void drainStandardError();
    void signalGroup(int signalNumber);
    [[nodiscard]] Task<> killAfterGrace(std::shared_ptr<Sleeper> sleeper, std::stop_token ended);

    std::shared_ptr<Sleeper> m_sleeper;
    // Stopped once the child has ended (or this object goes): a pending kill is dropped.
    std::stop_source m_endedSource;
    bool m_killScheduled = false;
    BoundedPipeDrain m_standardError;
    Wakeup m_startedOrFailed;
    Wakeup m_exited;
    bool m_startRequested = false;
    bool m_ended = false;
    std::string m_startError;
    // Declared last, destroyed first: nothing it emits while dying reaches freed members.
    QProcess m_process;
};

} // namespace velquin
