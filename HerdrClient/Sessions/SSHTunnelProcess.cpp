#include "HerdrClient/Sessions/SSHTunnelProcess.h"

#include "HerdrClient/Support/Async/Detach.h"
#include "HerdrClient/Support/Files/CloseOnExec.h"

#include <QPointer>
#include <QStringList>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <utility>

namespace velquin {

namespace {

// Runs in the forked child before exec: only async-signal-safe calls.
void prepareChild(pid_t parent) noexcept
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The app died between fork and the line above: nobody is left to stop this ssh.
    if (::getppid() != parent)
        ::_exit(127);
    // A group of its own, so ending it also ends whatever it started (a proxy command).
    ::setpgid(0, 0);
    // Every descriptor of ours closes at exec; Qt still needs its own ones until then.
    markInheritedDescriptorsCloseOnExec();
}

} // namespace

SSHTunnelProcess::SSHTunnelProcess(std::shared_ptr<Sleeper> sleeper, QObject *parent)
    : QObject(parent), m_sleeper(std::move(sleeper))
{
    if (!m_sleeper)
        m_sleeper = std::make_shared<TimerSleeper>();
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setStandardOutputFile(QProcess::nullDevice());
    connect(&m_process, &QProcess::started, this, [this] { m_startedOrFailed.fire(); });
    connect(&m_process, &QProcess::readyReadStandardError, this, [this] { drainStandardError(); });
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        // No finished() follows a failed start.
        m_startError = m_process.errorString().toStdString();
        m_ended = true;
        m_endedSource.request_stop();
        m_startedOrFailed.fire();
        m_exited.fire();
    });
    connect(&m_process, &QProcess::finished, this, [this] {
        drainStandardError();
        m_ended = true;
        m_endedSource.request_stop();
        m_exited.fire();
    });
}

SSHTunnelProcess::~SSHTunnelProcess()
{
    m_endedSource.request_stop();
    QObject::disconnect(&m_process, nullptr, this, nullptr);
    if (m_process.state() != QProcess::NotRunning) {
        signalGroup(SIGKILL);
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

Task<bool> SSHTunnelProcess::start(std::string program, std::vector<std::string> arguments)
{
    const QPointer<SSHTunnelProcess> self(this);
    m_startRequested = true;
    // A bare name would be searched on PATH; the caller named a file.
    if (program.find('/') == std::string::npos)
        program = "./" + program;
    QStringList argumentList;
    for (const std::string &argument : arguments)
        argumentList.append(QString::fromStdString(argument));
    m_process.setProgram(QString::fromStdString(program));
    m_process.setArguments(argumentList);
    const pid_t parent = ::getpid();
    m_process.setChildProcessModifier([parent] { prepareChild(parent); });
    m_process.start(QIODevice::ReadOnly);
    const Wakeup startedOrFailed = m_startedOrFailed;
    co_await startedOrFailed;
    if (!self)
        co_return false;
    co_return m_startError.empty();
}

bool SSHTunnelProcess::isRunning() const { return m_process.state() != QProcess::NotRunning && !m_ended; }

void SSHTunnelProcess::terminate()
{
    if (!isRunning())
        return;
    signalGroup(SIGTERM);
    m_process.terminate();
    // An ssh stuck in a proxy command or a hung connection may never act on SIGTERM.
    if (!m_killScheduled) {
        m_killScheduled = true;
        detach(killAfterGrace(m_sleeper, m_endedSource.get_token()), "ssh kill after SIGTERM");
    }
}

Task<> SSHTunnelProcess::killAfterGrace(std::shared_ptr<Sleeper> sleeper, std::stop_token ended)
{
    const QPointer<SSHTunnelProcess> self(this);
    Task<bool> pausing = sleeper->sleep(killGrace, ended);
    const bool graceRanOut = co_await pausing;
    if (!self || !graceRanOut || !isRunning())
        co_return;
    signalGroup(SIGKILL);
    m_process.kill();
}

void SSHTunnelProcess::signalGroup(int signalNumber)
{
    // The child is not reaped yet, so its id (and its group's) cannot have been reused.
    const qint64 pid = m_process.processId();
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), signalNumber);
}

Task<> SSHTunnelProcess::waitForExit()
{
    if (!m_startRequested || m_ended)
        co_return;
    const Wakeup exited = m_exited;
    co_await exited;
}

int SSHTunnelProcess::exitStatus() const { return m_process.exitCode(); }

std::string SSHTunnelProcess::standardErrorTail()
{
    drainStandardError();
    return m_standardError.captured();
}

void SSHTunnelProcess::drainStandardError()
{
    const QByteArray bytes = m_process.readAllStandardError();
    if (!bytes.isEmpty())
        m_standardError.append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

} // namespace velquin
