#pragma once

#include "HerdrClient/Protocol/AgentRef.h"
#include "HerdrClient/Protocol/SocketPath.h"
#include "HerdrClient/Sessions/CommandRunning.h"
#include "HerdrClient/Sessions/HerdrAgentExplanation.h"
#include "HerdrClient/Sessions/HerdrIntegrationReport.h"
#include "HerdrClient/Sessions/HerdrStatusReport.h"
#include "HerdrClient/Support/Async/Task.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QThreadPool;

namespace velquin {

// What the diagnostics section learnt from herdr's command-line tool: the status report of each
// local session, the integration list, and the explanations of single panes. Every herdr run
// happens on the model's own pool with a time limit (its process group is ended past it, and it is
// always reaped); results are applied on the main thread. Refresh rounds never overlap; an
// explanation of a pane already being explained is not started again.
class HerdrDiagnosticsModel final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultTimeLimit{std::chrono::seconds(20)};

    struct Options {
        // Runs herdr; a process runner by default.
        std::shared_ptr<CommandRunning> runner;
        // Where herdr is looked for; the process environment at each run by default.
        std::optional<SocketPath::Environment> environment;
        std::chrono::milliseconds timeLimit = defaultTimeLimit;
    };

    // One session asked about: its id (the key of its report) and the name handed to herdr.
    struct Target {
        std::string sessionID;
        std::string sessionName;
    };

    explicit HerdrDiagnosticsModel(QObject *parent = nullptr);
    explicit HerdrDiagnosticsModel(Options options, QObject *parent = nullptr);
    ~HerdrDiagnosticsModel() override;

    // The sentence shown when herdr runs past `limit`.
    static std::string timedOutSentence(std::chrono::milliseconds limit);

    // What went wrong, told as a sentence that says what to do; herdr's own words, when it had
    // any, go apart for whoever wants to read them.
    struct Problem {
        std::string sentence;
        std::optional<std::string> output;
        friend bool operator==(const Problem &, const Problem &) = default;
    };
    // What a run threw. `asked` names the request for the sentence ("status check"); `retry` says
    // how to try again ("press Refresh").
    static Problem problemOf(std::exception_ptr failure, std::chrono::milliseconds limit, const std::string &asked,
                             const std::string &retry);

    const std::map<std::string, HerdrStatusReport> &reports() const { return m_reports; }
    const std::vector<HerdrIntegrationReport> &integrations() const { return m_integrations; }
    // By AgentRef::id().
    const std::map<std::string, HerdrAgentExplanation> &explanations() const { return m_explanations; }
    const std::map<std::string, std::string> &explanationErrors() const { return m_explanationErrors; }
    // herdr's own output of a failed explanation, by AgentRef::id(), when it printed any.
    const std::map<std::string, std::string> &explanationErrorOutputs() const { return m_explanationErrorOutputs; }
    bool isExplaining(const AgentRef &ref) const { return m_explaining.count(ref.id()) != 0; }
    const std::optional<std::string> &error() const { return m_error; }
    // herdr's own output behind the last refresh's error, when it printed any.
    const std::optional<std::string> &errorOutput() const { return m_errorOutput; }
    bool isRefreshing() const { return m_isRefreshing; }

    // Asks herdr about each target in order, then for its integrations; with no target, about the
    // default session, stored as "local:default". Nothing while a round runs. A failure keeps the
    // previous reports and integrations and sets the error line.
    void refresh(std::vector<Target> targets);
    // Asks herdr why the pane's agent is detected as it is.
    void explain(AgentRef ref, std::string sessionName);

signals:
    // After any field changed.
    void changed();

private:
    [[nodiscard]] static Task<> refreshRound(QPointer<HerdrDiagnosticsModel> self, std::shared_ptr<QThreadPool> pool,
                                             Options options, std::vector<Target> targets);
    [[nodiscard]] static Task<> explanation(QPointer<HerdrDiagnosticsModel> self, std::shared_ptr<QThreadPool> pool,
                                            Options options, AgentRef ref, std::string sessionName);

    Options m_options;
    // Shared with rounds in flight, which may outlive the model.
    std::shared_ptr<QThreadPool> m_pool;
    std::map<std::string, HerdrStatusReport> m_reports;
    std::vector<HerdrIntegrationReport> m_integrations;
    std::map<std::string, HerdrAgentExplanation> m_explanations;
    std::map<std::string, std::string> m_explanationErrors;
    std::map<std::string, std::string> m_explanationErrorOutputs;
    std::map<std::string, AgentRef> m_explaining;
    std::optional<std::string> m_error;
    std::optional<std::string> m_errorOutput;
    bool m_isRefreshing = false;
};

} // namespace velquin
