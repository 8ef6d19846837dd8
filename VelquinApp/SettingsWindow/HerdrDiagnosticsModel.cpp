/*
 * Asks herdr for diagnostics on pool threads and keeps the answers for the window. refresh() and
 * explain() mark the work as running, emit changed() and detach a coroutine; that runs runRound()
 * or runExplain() on the pool, awaits the result, stores it and emits changed() again. Failures
 * become a Problem on the pool thread. The coroutine holds a QPointer to the model and its own
 * share of the pool, so it can finish after the model is gone.
 */
#include "VelquinApp/SettingsWindow/HerdrDiagnosticsModel.h"

#include "HerdrClient/Sessions/CommandFailure.h"
#include "HerdrClient/Sessions/ExecutableLocator.h"
#include "HerdrClient/Sessions/HerdrDiagnostics.h"
#include "HerdrClient/Sessions/ProcessCommandRunner.h"
#include "HerdrClient/Support/Async/Detach.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace velquin {

namespace {

// The results cross back from the pool as values, never as exceptions.
struct RoundResult {
    std::map<std::string, HerdrStatusReport> reports;
    std::vector<HerdrIntegrationReport> integrations;
    // Set only when the round failed; the other two fields are then empty.
    std::optional<HerdrDiagnosticsModel::Problem> error;
};

struct ExplainResult {
    std::optional<HerdrAgentExplanation> explanation;
    // Filled only when there is no explanation.
    HerdrDiagnosticsModel::Problem error;
};

HerdrDiagnostics makeDiagnostics(const HerdrDiagnosticsModel::Options &options)
{
    const SocketPath::Environment environment = options.environment.value_or(SocketPath::processEnvironment());
    // Called for each round and each explanation, so herdr is looked for again every time and not
    // remembered from construction.
    return HerdrDiagnostics(options.runner, ExecutableLocator::locate("herdr", environment), options.timeLimit);
}

constexpr const char *refreshAgain = "press Refresh";

// Runs on the pool.
RoundResult runRound(HerdrDiagnosticsModel::Options options,
                     std::vector<HerdrDiagnosticsModel::Target> targets) noexcept
{
    RoundResult result;
    // Names the step under way, so that the handler words the problem for the request that threw.
    std::string asked = "status check";
    try {
        // Inside the try because the function is noexcept: an exception leaving it would end the
        // program.
        const HerdrDiagnostics diagnostics = makeDiagnostics(options);
        for (const HerdrDiagnosticsModel::Target &target : targets)
            result.reports[target.sessionID] = diagnostics.status(target.sessionName);
        asked = "integration list";
        result.integrations = diagnostics.integrations();
    } catch (...) {
        // One failure gives up the whole round: if the second of three targets throws, the third
        // is not asked and the first one's report is dropped.
        return RoundResult{
            {}, {}, HerdrDiagnosticsModel::problemOf(std::current_exception(), options.timeLimit, asked, refreshAgain)};
    }
    return result;
}

// Runs on the pool.
ExplainResult runExplain(HerdrDiagnosticsModel::Options options, std::string paneID, std::string sessionName) noexcept
{
    try {
        const HerdrDiagnostics diagnostics = makeDiagnostics(options);
        return ExplainResult{diagnostics.explain(paneID, sessionName), {}};
    } catch (...) {
        return ExplainResult{std::nullopt,
                             HerdrDiagnosticsModel::problemOf(std::current_exception(), options.timeLimit,
                                                              "detection explanation", "press Explain again")};
    }
}

} // namespace

HerdrDiagnosticsModel::HerdrDiagnosticsModel(QObject *parent) : HerdrDiagnosticsModel(Options{}, parent) {}

HerdrDiagnosticsModel::HerdrDiagnosticsModel(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_pool(std::make_shared<QThreadPool>())
{
    // Filled in before any work starts, so every copy of the options shares this one runner.
    if (!m_options.runner)
        m_options.runner = std::make_shared<ProcessCommandRunner>();
    // A refresh and a few explanations at once; each blocks its thread while herdr runs.
    m_pool->setMaxThreadCount(4);
}

HerdrDiagnosticsModel::~HerdrDiagnosticsModel() = default;

std::string HerdrDiagnosticsModel::timedOutSentence(std::chrono::milliseconds limit)
{
    // The cast cuts fractions off: 1500 ms reads as "1 second.", 20000 ms as "20 seconds."
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    return "herdr did not answer within " + std::to_string(seconds) + (seconds == 1 ? " second." : " seconds.");
}

HerdrDiagnosticsModel::Problem HerdrDiagnosticsModel::problemOf(std::exception_ptr failure,
                                                                std::chrono::milliseconds limit,
                                                                const std::string &asked, const std::string &retry)
{
    using Kind = HerdrDiagnostics::Failure::Kind;
    const auto output = [](const std::string &text) {
        return text.empty() ? std::nullopt : std::optional<std::string>(text);
    };
    try {
        // Thrown again only to sort it by type, with std::exception after the specific handlers.
        // The pointer must not be null.
        std::rethrow_exception(std::move(failure));
    } catch (const CommandFailure &commandFailure) {
        if (commandFailure.kind == CommandFailure::Kind::timedOut)
            return {timedOutSentence(limit), std::nullopt};
        return {commandFailure.description(), std::nullopt};
    } catch (const HerdrDiagnostics::Failure &herdrFailure) {
        // herdr's own words are often its usage text: kept for the disclosure, never the headline.
        if (herdrFailure.kind == Kind::commandFailed) {
            const std::string status = std::to_string(herdrFailure.status);
            // A silent herdr leaves only our own "exited with status" line: nothing of its own to show.
            const bool silent = herdrFailure.message == "herdr exited with status " + status;
            return {"herdr refused Velquin's " + asked + " (exit status " + status +
                        "). Update herdr if it is older than this Velquin, then " + retry + ".",
                    silent ? std::nullopt : output(herdrFailure.message)};
        }
        if (herdrFailure.kind == Kind::malformedOutput)
            return {"herdr answered Velquin's " + asked + " in a form Velquin cannot read. Update herdr, then " +
                        retry + ".",
                    output(herdrFailure.message)};
        return {herdrFailure.description(), std::nullopt};
    } catch (const std::exception &other) {
        return {other.what(), std::nullopt};
    } catch (...) {
        return {"herdr could not be asked.", std::nullopt};
    }
}

void HerdrDiagnosticsModel::refresh(std::vector<Target> targets)
{
    // A call during a round is dropped, not queued, and its targets with it.
    if (m_isRefreshing)
        return;
    m_isRefreshing = true;
    // Only the error is cleared; the old reports stay readable while the round runs.
    m_error.reset();
    m_errorOutput.reset();
    if (targets.empty())
        targets.push_back(Target{"local:default", "default"});
    emit changed();
    detach(refreshRound(QPointer<HerdrDiagnosticsModel>(this), m_pool, m_options, std::move(targets)),
           "Refreshing herdr diagnostics");
}

Task<> HerdrDiagnosticsModel::refreshRound(QPointer<HerdrDiagnosticsModel> self, std::shared_ptr<QThreadPool> pool,
                                           Options options, std::vector<Target> targets)
{
    // The worker gets its own options and targets and touches no field of the model.
    QFuture<RoundResult> pending = QtConcurrent::run(pool.get(), &runRound, std::move(options), std::move(targets));
    RoundResult result = co_await pending;
    // The model may have been destroyed during the wait. Nothing below suspends again, so one
    // check is enough.
    if (!self)
        co_return;
    if (result.error) {
        self->m_error = std::move(result.error->sentence);
        self->m_errorOutput = std::move(result.error->output);
    } else {
        self->m_reports = std::move(result.reports);
        self->m_integrations = std::move(result.integrations);
    }
    // Cleared before the signal, so a listener sees the round as finished and may call refresh()
    // at once.
    self->m_isRefreshing = false;
    emit self->changed();
}

void HerdrDiagnosticsModel::explain(AgentRef ref, std::string sessionName)
{
    const std::string id = ref.id();
    // The guard is per pane: different panes may be explained together, and work beyond the pool's
    // four threads waits its turn.
    if (m_explaining.count(id) != 0)
        return;
    // Stores a copy, since ref itself is moved into the coroutine below.
    m_explaining.emplace(id, ref);
    m_explanationErrors.erase(id);
    m_explanationErrorOutputs.erase(id);
    emit changed();
    detach(
        explanation(QPointer<HerdrDiagnosticsModel>(this), m_pool, m_options, std::move(ref), std::move(sessionName)),
        "Asking herdr to explain a pane");
}

Task<> HerdrDiagnosticsModel::explanation(QPointer<HerdrDiagnosticsModel> self, std::shared_ptr<QThreadPool> pool,
                                          Options options, AgentRef ref, std::string sessionName)
{
    QFuture<ExplainResult> pending =
        QtConcurrent::run(pool.get(), &runExplain, std::move(options), ref.paneID, std::move(sessionName));
    ExplainResult result = co_await pending;
    if (!self)
        co_return;
    const std::string id = ref.id();
    if (result.explanation) {
        // Replaces the earlier explanation only on success; after a failure the old one stays
        // beside the new error.
        self->m_explanations[id] = std::move(*result.explanation);
    } else {
        self->m_explanationErrors[id] = std::move(result.error.sentence);
        if (result.error.output)
            self->m_explanationErrorOutputs[id] = std::move(*result.error.output);
    }
    // Done on both outcomes; an id left here would make explain() ignore that pane from then on.
    self->m_explaining.erase(id);
    emit self->changed();
}

} // namespace velquin
